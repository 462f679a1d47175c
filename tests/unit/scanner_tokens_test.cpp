// Token streams of short pages: the rules of every scanning mode.
#include "scanner_support.h"

#include "frontend/tree.h"

namespace {

using scantest::ScanTest;

// Both expected texts use the notation of scanner_support.h: tokens as describe() prints them,
// joined by blanks, and messages as "line:col text", joined by " | ". Control characters appear
// escaped, so "\\n" in an expected text stands for one newline byte.
struct Case {
  const char *page;
  const char *tokens;
  const char *messages;  // "" when none are recorded
};

// Runs the cases one after another on the fixture's single context. Each scan restarts the scanner
// in text mode, but tags defined before the call stay known in all cases. EXPECT rather than
// ASSERT lets the later cases run after a mismatch, and the page is printed to identify the row.
void runCases(ScanTest &t, const Case *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const Case &c = cases[i];
    // Messages pile up in the context across scans, so without this a case would also see those of
    // the cases before it.
    t.clearMessages();
    EXPECT_EQ(c.tokens, t.scan(c.page)) << "page: " << c.page;
    // Must follow the scan above, which is what records the messages.
    EXPECT_EQ(c.messages, t.messages()) << "page: " << c.page;
  }
}

TEST_F(ScanTest, PageText) {
  // The literal "\x7f" "a\x7f" is split in two because a hex escape takes every hex digit that
  // follows, and "a" is one.
  const Case cases[] = {
      // The blank after "<" goes; "<b" is text since b is no tag.
      {"a < b", "'a <b' EOF", ""},
      {"a<5", "'a<5' EOF", ""},
      {"a\tb\nc\n\n", "'a\\tb\\nc\\n\\n' EOF", ""},
      {"x\r\ny", "'x\\r\\ny' EOF", ""},
      // Line comments drop the rest of the line with its newline...
      {"x // y\nz", "'x z' EOF", ""},
      {"x //\ty\nz", "'x z' EOF", ""},
      {"x//\r\nz", "'xz' EOF", ""},
      {"x//\nz", "'xz' EOF", ""},
      {"x // to the end", "'x ' EOF", ""},
      // ...while two slashes before a word are text, as in a URL.
      {"http://host/p", "'http://host/p' EOF", ""},
      {"a/*b\nc*/d", "'ad' EOF", ""},
      {"a/*b", "'a' EOF", "1:5 unexpected end of file"},
      {"\x7f" "a\x7f", "'\\x7fa\\x7f' EOF", ""},
      {"<!-- c -->", "'<!-- c -->' EOF", ""},
      {"<\\if x>", "'<if x>' EOF", ""},
      {"<<if", "'<<if' EOF", ""},
      {"< /x", "'</x' EOF", ""},
      {"</ x", "'</ x' EOF", ""},
      {"<= 3", "'<= 3' EOF", ""},
      {"", "EOF", ""},
  };
  runCases(*this, cases, std::size(cases));
}

// Whether a tag yields a ">" token depends on its word: <then>, <else>, <break> and <defbody>
// yield none, <let> and <return> do. A ";" acts like the end of the tag, so "<let a=1; b=2>" gives
// two ">" tokens but "<then;else>" gives none. After <else a further statement may start without
// its own "<"; a character that can start none, like the 5 in "<else 5>", is reported and skipped.
TEST_F(ScanTest, TagWords) {
  const Case cases[] = {
      {"<if x>T</if>", "<if Ident(x) > 'T' </if EOF", ""},
      {"< \n if x>", "<if Ident(x) > EOF", ""},
      // Keywords are lowercase and whole words.
      {"<IF x>", "'<IF x>' EOF", ""},
      {"<iframe src>", "'<iframe src>' EOF", ""},
      {"<if-1>", "<if - Int(1) > EOF", ""},
      {"<then><else><break><defbody>", "<then <else <break <defbody EOF", ""},
      {"<ifempty><while x><let><assign><def><defenv><return><mail><shell>",
       "<ifempty > <while Ident(x) > <let > <assign > <def > <defenv > <return > <mail > "
       "<shell > EOF",
       ""},
      // End tags of if, while, def, defenv and assign give no ">"; mail,
      // shell and include do.
      {"</if></while></def></defenv></assign>", "</if </while </def </defenv </= EOF", ""},
      {"</mail></shell></include>", "</mail > </shell > </include > EOF", ""},
      {"</db></dbquery></dbupdate></dbdatabase>", "</db </db </db </db EOF", ""},
      {"</iffy>", "'</iffy>' EOF", ""},
      {"<? x>", "<? Ident(x) > EOF", ""},
      {"<include>a.tnx</include>", "<include > 'a.tnx' </include > EOF", ""},
      {"<include \n >", "<include > EOF", ""},
      {"<include(x)>", "'<include(x)>' EOF", ""},
      {"<field><fname>", "ref(TKfield,) ref(TKfname,) EOF", ""},
      {"<field >", "'<field >' EOF", ""},
      {"<db", "'<db' EOF", ""},
      // Several tag words in one tag, and ";" between statements.
      {"<let a=1; b=2>", "<let Ident(a) = Int(1) > Ident(b) = Int(2) > EOF", ""},
      {"<if x><then;else>", "<if Ident(x) > <then <else EOF", ""},
      {"<else ?x>", "<else <? Ident(x) > EOF", ""},
      {"<else (x)>", "<else ( Ident(x) ) > EOF", ""},
      {"<else /x>", "<else / Ident(x) > EOF", ""},
      {"<else /if>", "<else </if EOF", ""},
      {"<else 5>", "<else EOF", "1:7 illegal character: 5"},
      {"<if /* c */ x // d\n>", "<if Ident(x) > EOF", ""},
      {"<if x", "<if Ident(x) EOF", "1:6 unexpected end of file"},
      {"<", "EOF", "1:2 unexpected end of file"},
  };
  runCases(*this, cases, std::size(cases));
}

TEST_F(ScanTest, UserTagsInAnyLetterCase) {
  // The tags must be defined before the scan, or "<foo 1>" would be page text like "<b" above. The
  // kind decides the opening token: TKdef gives <UserTag and TKdefenv gives <UserEnvironment. End
  // tags make no such difference: "</foo>" also gives </UserEnvironment.
  defineTag(ctx, TKdef, NoPosition, id("Foo"));
  defineTag(ctx, TKdefenv, NoPosition, id("Env"));
  // The payload is the name as it was defined, whatever the page writes: both "<foo 1>" and
  // "<FOO>" carry Foo.
  const Case cases[] = {
      {"<foo 1><FOO>", "<UserTag(Foo) Int(1) > <UserTag(Foo) > EOF", ""},
      {"<env a=1>x</ENV>", "<UserEnvironment(Env) Ident(a) = Int(1) > 'x' </UserEnvironment(Env) EOF",
       ""},
      {"</foo>", "</UserEnvironment(Foo) EOF", ""},
      {"<else foo; Env>", "<else <UserTag(Foo) > <UserEnvironment(Env) > EOF", ""},
      {"<else /env>", "<else </UserEnvironment(Env) EOF", ""},
      // Inside an expression a tag name is a plain name: a function call.
      {"<? foo(1)>", "<? Ident(Foo) ( Int(1) ) > EOF", ""},
  };
  runCases(*this, cases, std::size(cases));
}

// A number takes only what completes it. "1." is Int(1) and a dot, since no digit follows. An
// exponent needs a fraction before it and a capital E with digits: "1.5E+3" is 1500, but "1E5"
// splits into 1 and E5, and "2.5e3" into 2.5 and e3. An integer keeps its low 32 bits: 4294967297
// is 2^32 + 1 and gives 1. Illegal characters are reported and skipped, and the scan goes on.
TEST_F(ScanTest, Expressions) {
  // Keywords such as null match in lowercase only, so nULL is a name. Names ignore case and show
  // the spelling entered first, so HTML appears as html.
  const Case cases[] = {
      {"<? !a != b % c && d || e <= f == g>",
       "<? ! Ident(a) != Ident(b) % Ident(c) && Ident(d) || Ident(e) <= Ident(f) == Ident(g) > EOF",
       ""},
      {"<? a[1].b*(c+d)-e/f, g=h<i>", "<? Ident(a) [ Int(1) ] . Ident(b) * ( Ident(c) + Ident(d) ) "
                                       "- Ident(e) / Ident(f) , Ident(g) = Ident(h) < Ident(i) > EOF",
       ""},
      // ">" always ends the tag; ">=" is never one token.
      {"<? a >= b>", "<? Ident(a) > '= b>' EOF", ""},
      // A colon gives the code of <def, which no expression takes.
      {"<? a:b>", "<? Ident(a) <def Ident(b) > EOF", ""},
      {"<? 1. 1E5 .5 1.5E+3 1.5Ex 2.5e3 12x>",
       "<? Int(1) . Int(1) Ident(E5) Real(0.5) Real(1500) Real(1.5) Ident(Ex) Real(2.5) "
       "Ident(e3) Int(12) Ident(x) >"
       " EOF",
       ""},
      {"<? 4294967297>", "<? Int(1) > EOF", ""},
      {"<? null true false emptytuple nULL>", "<? null true false emptytuple Ident(nULL) > EOF", ""},
      // Format words carry the identifiers entered at start; tarnix is dbhtml.
      {"<? a HTML><? b tarnix><? c TARNIX>",
       "<? Ident(a) Ident(html) > <? Ident(b) Ident(dbhtml) > <? Ident(c) Ident(tarnix) > EOF", ""},
      {"<? furl quoted dbhtml input plfn hstv Html>",
       "<? Ident(furl) Ident(quoted) Ident(dbhtml) Ident(input) Ident(plfn) Ident(hstv) "
       "Ident(html) > EOF",
       ""},
      {"<? a & b | c # d>", "<? Ident(a) Ident(b) Ident(c) Ident(d) > EOF",
       "1:6 illegal character: & | 1:10 illegal character: | | 1:14 illegal character: #"},
      {"<? a\t\n b>", "<? Ident(a) Ident(b) > EOF", ""},
      {"<? a // c\n b>", "<? Ident(a) Ident(b) > EOF", ""},
      {"<? a //b>", "<? Ident(a) / / Ident(b) > EOF", ""},
      {"<? if while>", "<? Ident(if) Ident(while) > EOF", ""},
  };
  runCases(*this, cases, std::size(cases));
}

// An unclosed string is reported at its opening quote and still delivered, but one that meets the
// end of the input gives no token. In the case with a backslash before the newline, the string
// ends after "a"; the quote after "b" then opens a new string that swallows the ">", so the end of
// file is reported at 2:4. An unknown escape like \q gives the letter itself.
TEST_F(ScanTest, Strings) {
  const Case cases[] = {
      {"<? \"a\\\"b\\\\c\\n\\r\\b\\t\\f\\0\\q\">", "<? Str(a\"b\\c\\n\\r\\x08\\t\\x0c\\x0cq) > EOF", ""},
      {"<? 'it\"s' \"it's\">", "<? Str(it\"s) Str(it's) > EOF", ""},
      {"<? \"\">", "<? Str() > EOF", ""},
      {"<? \"a\tb\">", "<? Str(a\\tb) > EOF", ""},
      // Unclosed at the end of the line: the string ends there.
      {"<? \"abc\nx>", "<? Str(abc) Ident(x) > EOF", "1:4 unclosed string"},
      {"<? \"a\\\nb\">", "<? Str(a) Ident(b) EOF",
       "1:6 illegal character: \\ | 1:4 unclosed string | 2:4 unexpected end of file"},
      {"<? \"abc", "<? EOF", "1:8 unexpected end of file"},
  };
  runCases(*this, cases, std::size(cases));
}

// The whole tag becomes one token, so no ">" follows it. The description lists the field before
// its qualifier: "<dbf t.f furl>" gives f, then t. The format word only selects the kind. Without
// a name there is no token, just a message at the ">"; surplus characters after the name are
// reported one by one and the reference is still delivered.
TEST_F(ScanTest, FieldReferences) {
  const Case cases[] = {
      {"<dbf f>", "ref(TKdbfname,f) EOF", ""},
      {"<dbf t.f furl>", "ref(TKdbfnameurl,f,t) EOF", ""},
      {"<dbf t . \n f>", "ref(TKdbfname,f,t) EOF", ""},
      {"<dbf name html><dbf name html ><dbf n text><dbf n input><dbf n dbhtml><dbf n plfn>",
       "ref(TKdbfnamehtml,name) ref(TKdbfnamehtml,name) ref(TKdbfnametext,n) "
       "ref(TKdbfnameinput,n) ref(TKdbfdbhtml,n) ref(TKplombfname,n) EOF",
       ""},
      {"<dbf 1_$x>", "ref(TKdbfname,1_$x) EOF", ""},
      {"<dbf>x", "'x' EOF", "1:5 missing name of field"},
      {"<dbf t.>", "EOF", "1:8 missing name of field"},
      {"<dbf t.f.g>", "ref(TKdbfname,f,t) EOF", "1:9 illegal character: . | 1:10 illegal character: g"},
      {"<ff n><ff n quoted><ff n quoted ><ff_hstv h>",
       "ref(TKffname,n) ref(TKffnamequoted,n) ref(TKffnamequoted,n) ref(TKffhstv,h) EOF", ""},
      {"<ff >", "EOF", "1:5 missing name of form field"},
      {"<ff_hstv>", "EOF", "1:9 missing name of form field"},
  };
  runCases(*this, cases, std::size(cases));
}

// A section tag is a single token without ">", while queries and updates are followed by one. The
// joined and the spaced spelling must give the same token, as "<dbrow>" and "<db row>" do. A query
// without a name passes silently with an empty identifier, but "<db>" without a kind gives a
// message and no token.
TEST_F(ScanTest, QueriesAndSections) {
  const Case cases[] = {
      {"<dbquery q1 >", "<dbquery(q1) > EOF", ""},
      {"<dbquery>", "<dbquery() > EOF", ""},
      {"<dbupdate><dbdatabase><dbstamp>",
       "<dbupdate(TKupdate,update) > <dbupdate(TKdatabase,database) > "
       "<dbupdate(TKstamp,stamp) > EOF",
       ""},
      // The section synonyms.
      {"<dbrow><db row><db rowbegin>",
       "dbSection(TKrowbegin,rowbegin) dbSection(TKrowbegin,rowbegin) "
       "dbSection(TKrowbegin,rowbegin) EOF",
       ""},
      {"<dbhead><db head><dbtop><db top><dbbody><db body>",
       "dbSection(TKhead,head) dbSection(TKhead,head) dbSection(TKtop,top) "
       "dbSection(TKtop,top) dbSection(TKbody,body) dbSection(TKbody,body) EOF",
       ""},
      {"<dbcolumn><db column><dbrowend><db rowend><dbfoot><db foot>",
       "dbSection(TKcolumn,column) dbSection(TKcolumn,column) dbSection(TKrowend,rowend) "
       "dbSection(TKrowend,rowend) dbSection(TKfoot,foot) dbSection(TKfoot,foot) EOF",
       ""},
      {"<dbsep><db sep><dbempty><db empty>",
       "dbSection(TKsep,altquery) dbSection(TKsep,altquery) dbSection(TKempty,empty) "
       "dbSection(TKempty,empty) EOF",
       ""},
      {"<db database><db stamp>",
       "<dbupdate(TKdatabase,database) > <dbupdate(TKstamp,stamp) > EOF", ""},
      {"<db>x", "'x' EOF", "1:4 missing db section kind"},
  };
  runCases(*this, cases, std::size(cases));
}

// Names stay undecoded ("n%41 m"), values are decoded and arrive in pieces: "x+y%21" gives x, a
// blank, y and "!". An encoded CR LF arrives as a single newline. A "%" without hex digits is
// reported and dropped, and the characters after it remain part of the value.
TEST_F(ScanTest, FormInput) {
  const Case cases[] = {
      {"a=1&b=x+y%21", "name(a) value(1) & name(b) value(x) value( ) value(y) value(!) EOF", ""},
      {"a.b=1", "name(a) . name(b) value(1) EOF", ""},
      {"Flag&x=%0D%0A", "name(Flag) name(x) value(\\n) EOF", ""},
      {"n%41 m=v\n", "name(n%41 m) value(v) EOF", ""},
      {"x=%zz", "name(x) value(zz) EOF", "1:3 illegal character: %"},
  };
  // The loop is written out because runCases scans in text mode, and these cases need ModeForm.
  for (const Case &c : cases) {
    clearMessages();
    EXPECT_EQ(c.tokens, scan(c.page, ModeForm)) << c.page;
    EXPECT_EQ(c.messages, messages()) << c.page;
  }
}

}  // namespace

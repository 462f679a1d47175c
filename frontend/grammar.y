/* The grammar of the page language.
 *
 * Bison reads this file only to compute the LALR(1) automaton; its parser is
 * never compiled. frontend/parsetables.py turns bison's XML report into the C++
 * tables of the driver in frontend/parser.cpp. Each alternative ends with one
 * action block naming the semantic action the driver runs when it reduces
 * that rule; the generator checks that every rule has one.
 *
 * Token numbers are the scanner's token codes (frontend/tokens.h).
 *
 * Conflicts the operator precedences below do not settle, and how they are
 * resolved (GrammarTest.ConflictResolutions in tests/unit/parser_grammar_test.cpp
 * and the first cases of tests/pages/parser.cases check each):
 *
 *  1. An empty FormatMark or ArgSep before "-": the "-" continues the
 *     expression before it. `<? x - 1>` prints a difference (not x in the
 *     format -1), and `f(a -1)` has one argument. The empty rules carry the
 *     precedence REDUCE_ON_NEGOP, below that of "-", so the shift wins.
 *  2. A name before "(" where an argument or a format expression could start
 *     with the "(": the name and "(" are a call. `<? x (1)>` prints x(1),
 *     `f(a (1))` has the one argument a(1). The rules Expr -> Ident carry
 *     REDUCE_ON_PAR, below "(", so the shift wins.
 *  3. An empty ParamSep before "*" after a default value: the "*" starts an
 *     output parameter. `<def f a = 1 *b>` has the parameters a (default 1)
 *     and the output parameter b. The empty rule carries REDUCE_ON_ASTERISK,
 *     above "*", so the reduction wins.
 *
 * %expect 0 makes any other conflict a build error.
 */

%token TokEndOfFile 0 "_EndOfFile"
%token TokIdent 1 "Ident"
%token TokInteger 2 "Integer"
%token TokReal 3 "Real"
%token TokQuotedString 4 "QuotedString"
%token TokHTMLText 5 "HTMLText"
%token TokChars 6 "TOKchars"
%token TokDbquery 7 "<dbquery"
%token TokDbupdate 8 "<dbupdate"
%token TokDbSection 9 "dbSection"
%token TokDbfname 10 "TOKdbfname"
%token TokAssign 11 "<assign"
%token TokUserTag 12 "<UserTag"
%token TokUserEnvironment 13 "<UserEnvironment"
%token TokInpfield 14 "TOKinpfield"
%token TokEndUserEnvironment 15 "</UserEnvironment"
%token TokGreater 16 ">"
%token TokEndDb 17 "</db"
%token TokInclude 18 "<include"
%token TokEndInclude 19 "</include"
%token TokShell 20 "<shell"
%token TokEndShell 21 "</shell"
%token TokMail 22 "<mail"
%token TokEquals 23 "="
%token TokPlus 24 "+"
%token TokMinus 25 "-"
%token TokStar 26 "*"
%token TokSlash 27 "/"
%token TokPercent 28 "%"
%token TokNull 29 "null"
%token TokEmptyTuple 30 "emptytuple"
%token TokLBracket 31 "["
%token TokRBracket 32 "]"
%token TokDot 33 "."
%token TokLParen 34 "("
%token TokComma 35 ","
%token TokTrue 36 "true"
%token TokFalse 37 "false"
%token TokLess 38 "<"
%token TokEqEq 39 "=="
%token TokNotEq 40 "!="
%token TokAnd 41 "&&"
%token TokOr 42 "||"
%token TokLessEq 43 "<="
%token TokGreaterEq 44 ">="
%token TokNot 45 "!"
%token TokRParen 46 ")"
%token TokEndMail 47 "</mail"
%token TokEndAssign 48 "</="
%token TokLet 49 "<let"
%token TokWhile 50 "<while"
%token TokEndWhile 51 "</while"
%token TokIfempty 52 "<ifempty"
%token TokThen 53 "<then"
%token TokEndIf 54 "</if"
%token TokElse 55 "<else"
%token TokIf 56 "<if"
%token TokOutput 57 "<?"
%token TokDef 58 "<def"
%token TokEndDef 59 "</def"
%token TokDefenv 60 "<defenv"
%token TokEndDefenv 61 "</defenv"
%token TokDefbody 62 "<defbody"
%token TokReturn 63 "<return"
%token TokBreak 64 "<break"
%token TokReduceOnNegop 65 "REDUCE_ON_NEGOP"
%token TokReduceOnPar 66 "REDUCE_ON_PAR"
%token TokReduceOnAsterisk 67 "REDUCE_ON_ASTERISK"
%token TokNegop 68 "NEGOP"
%token TokNotop 69 "NOTOP"

/* Loosest first. */
%precedence ","
%precedence "="
%left "||"
%left "&&"
%left "==" "!="
%left "<" "<=" ">="
%precedence "REDUCE_ON_NEGOP"
%left "+" "-"
%left "*" "/" "%"
%precedence "REDUCE_ON_ASTERISK"
%precedence "NEGOP" "NOTOP"
%precedence "REDUCE_ON_PAR"
%precedence "[" "." "("

/* Default reductions only where a state can do nothing else: every other
 * state lists its exact lookaheads, so an error is found in the state where
 * the lookahead stopped fitting, and the expected tokens name all that could
 * have followed there. */
%define lr.default-reduction consistent

%expect 0
%start Start

%%

Start
  : Page                                                   { actAccept }
  ;

Page
  : "TOKinpfield" "TOKchars"                              { actNone }
  | Statements                                             { actPage }
  ;

Statements
  : %empty                                                 { actNone }
  | Statements Statement                                   { actAppendStatement }
  ;

Statement
  : "HTMLText"                                             { actText }
  | "<dbquery" ">" Statements Sections "</db"              { actQuery }
  | "<dbupdate" ">" Statements "</db"                      { actUpdate }
  | "<include" ">" Statements "</include" ">"              { actInclude }
  | "<shell" ">" Statements "</shell" ">"                  { actShell }
  | "<mail" Arguments ">" Statements "</mail" ">"          { actMail }
  | "TOKdbfname"                                           { actFieldRef }
  | "<assign" ExprList ">" Statements "</="                { actAssign }
  | "<let" ExprList ">"                                    { actLet }
  | ExprList ">"                                           { actBareLet }
  | "<while" Condition ">" Statements "</while"            { actWhile }
  | "<ifempty" ">" Statements "<then" Statements "</if"    { actIfEmpty }
  | "<ifempty" ">" Statements "<then" Statements "<else" Statements "</if"
                                                           { actIfEmptyElse }
  | "<if" Condition ">" Statements "</if"                  { actIf }
  | "<if" Condition ">" Statements "<else" Statements "</if"
                                                           { actIfElse }
  | "<?" Expr ">"                                          { actOutput }
  | "<?" Expr FormatMark Expr ">"                          { actOutputFormat }
  | DefHead Parameters ">" Statements "</def"              { actDef }
  | DefEnvHead Parameters ">" Statements "</defenv"        { actDef }
  | "<defbody"                                             { actDefBody }
  | "<UserTag" Arguments ">"                               { actTagCall }
  | "<UserEnvironment" Arguments ">" Statements "</UserEnvironment"
                                                           { actEnvCall }
  | "<return" ExprList ">"                                 { actReturn }
  | "<return" ">"                                          { actReturnNone }
  | "<break"                                               { actBreak }
  ;

DefHead
  : "<def" "Ident"                                         { actDefHead }
  ;

DefEnvHead
  : "<defenv" "Ident"                                      { actDefEnvHead }
  ;

Sections
  : %empty                                                 { actNone }
  | Sections "dbSection" Statements                        { actSection }
  ;

ExprList
  : ExprList "," Expr                                      { actBinary }
  | Expr "=" ExprList                                      { actAssignExpr }
  | Expr "+" Expr                                          { actBinary }
  | Expr "-" Expr                                          { actBinary }
  | Expr "*" Expr                                          { actBinary }
  | Expr "/" Expr                                          { actBinary }
  | Expr "%" Expr                                          { actBinary }
  | "-" Expr %prec "NEGOP"                                 { actUnary }
  | "Integer"                                              { actInteger }
  | "Real"                                                 { actReal }
  | "QuotedString"                                         { actString }
  | "null"                                                 { actNull }
  | "emptytuple"                                           { actEmptyTuple }
  | Expr "[" Expr "]"                                      { actIndex }
  | Expr "." "Ident"                                       { actSelect }
  | "(" ExprList ")"                                       { actParen }
  | "Ident" %prec "REDUCE_ON_PAR"                          { actName }
  | "true"                                                 { actTrue }
  | "false"                                                { actFalse }
  | Expr "<" Expr                                          { actBinary }
  | Expr "==" Expr                                         { actBinary }
  | Expr "!=" Expr                                         { actBinary }
  | Expr "&&" Expr                                         { actBinary }
  | Expr "||" Expr                                         { actBinary }
  | Expr "<=" Expr                                         { actBinary }
  | Expr ">=" Expr                                         { actBinary }
  | "!" Expr %prec "NOTOP"                                 { actUnary }
  | "Ident" "(" Arguments ")"                              { actCall }
  ;

Expr
  : Expr "+" Expr                                          { actBinary }
  | Expr "-" Expr                                          { actBinary }
  | Expr "*" Expr                                          { actBinary }
  | Expr "/" Expr                                          { actBinary }
  | Expr "%" Expr                                          { actBinary }
  | "-" Expr %prec "NEGOP"                                 { actUnary }
  | "Integer"                                              { actInteger }
  | "Real"                                                 { actReal }
  | "QuotedString"                                         { actString }
  | "null"                                                 { actNull }
  | "emptytuple"                                           { actEmptyTuple }
  | Expr "[" Expr "]"                                      { actIndex }
  | Expr "." "Ident"                                       { actSelect }
  | "(" ExprList ")"                                       { actParen }
  | "Ident" %prec "REDUCE_ON_PAR"                          { actName }
  | "true"                                                 { actTrue }
  | "false"                                                { actFalse }
  | Expr "<" Expr                                          { actBinary }
  | Expr "==" Expr                                         { actBinary }
  | Expr "!=" Expr                                         { actBinary }
  | Expr "&&" Expr                                         { actBinary }
  | Expr "||" Expr                                         { actBinary }
  | Expr "<=" Expr                                         { actBinary }
  | Expr ">=" Expr                                         { actBinary }
  | "!" Expr %prec "NOTOP"                                 { actUnary }
  | "Ident" "(" Arguments ")"                              { actCall }
  ;

Condition
  : Expr "[" Expr "]"                                      { actIndex }
  | Expr "." "Ident"                                       { actSelect }
  | "(" ExprList ")"                                       { actParen }
  | "Ident" %prec "REDUCE_ON_PAR"                          { actName }
  | "true"                                                 { actTrue }
  | "false"                                                { actFalse }
  | Expr "<" Expr                                          { actBinary }
  | Expr "==" Expr                                         { actBinary }
  | Expr "!=" Expr                                         { actBinary }
  | Expr "&&" Expr                                         { actBinary }
  | Expr "||" Expr                                         { actBinary }
  | Expr "<=" Expr                                         { actBinary }
  | Expr ">=" Expr                                         { actBinary }
  | "!" Expr %prec "NOTOP"                                 { actUnary }
  | "Ident" "(" Arguments ")"                              { actCall }
  ;

Arguments
  : "Ident" "=" Expr ArgSep Arguments                      { actNamedArg }
  | Expr ArgSep Arguments                                  { actArg }
  | %empty                                                 { actNone }
  ;

Parameters
  : "Ident" "=" Expr ParamSep Parameters                   { actParamDefault }
  | "Ident" ParamSep Parameters                            { actParam }
  | "*" "Ident" ParamSep Parameters                        { actOutParam }
  | %empty                                                 { actNone }
  ;

ArgSep
  : ","                                                    { actNone }
  | %empty %prec "REDUCE_ON_NEGOP"                         { actNone }
  ;

ParamSep
  : ","                                                    { actNone }
  | %empty %prec "REDUCE_ON_ASTERISK"                      { actNone }
  ;

FormatMark
  : %empty %prec "REDUCE_ON_NEGOP"                         { actNone }
  ;

%%

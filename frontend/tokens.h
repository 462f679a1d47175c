// Token codes of the page language and their names, as messages print them.
#pragma once

enum Token {
  TokEndOfFile = 0,        // _EndOfFile
  TokIdent = 1,
  TokInteger = 2,
  TokReal = 3,
  TokQuotedString = 4,
  TokHTMLText = 5,
  TokChars = 6,            // TOKchars (grammar only)
  TokDbquery = 7,          // <dbquery
  TokDbupdate = 8,         // <dbupdate
  TokDbSection = 9,        // dbSection
  TokDbfname = 10,         // TOKdbfname
  TokAssign = 11,          // <assign
  TokUserTag = 12,         // <UserTag
  TokUserEnvironment = 13, // <UserEnvironment
  TokInpfield = 14,        // TOKinpfield (grammar only)
  TokEndUserEnvironment = 15,  // </UserEnvironment
  TokGreater = 16,         // >
  TokEndDb = 17,           // </db
  TokInclude = 18,         // <include
  TokEndInclude = 19,      // </include
  TokShell = 20,           // <shell
  TokEndShell = 21,        // </shell
  TokMail = 22,            // <mail
  TokEquals = 23,          // =
  TokPlus = 24,            // +
  TokMinus = 25,           // -
  TokStar = 26,            // *
  TokSlash = 27,           // /
  TokPercent = 28,         // %
  TokNull = 29,            // null
  TokEmptyTuple = 30,      // emptytuple
  TokLBracket = 31,        // [
  TokRBracket = 32,        // ]
  TokDot = 33,             // .
  TokLParen = 34,          // (
  TokComma = 35,           // ,
  TokTrue = 36,            // true
  TokFalse = 37,           // false
  TokLess = 38,            // <
  TokEqEq = 39,            // ==
  TokNotEq = 40,           // !=
  TokAnd = 41,             // &&
  TokOr = 42,              // ||
  TokLessEq = 43,          // <=
  TokGreaterEq = 44,       // >= (grammar only)
  TokNot = 45,             // !
  TokRParen = 46,          // )
  TokEndMail = 47,         // </mail
  TokEndAssign = 48,       // </=
  TokLet = 49,             // <let
  TokWhile = 50,           // <while
  TokEndWhile = 51,        // </while
  TokIfempty = 52,         // <ifempty
  TokThen = 53,            // <then
  TokEndIf = 54,           // </if
  TokElse = 55,            // <else
  TokIf = 56,              // <if
  TokOutput = 57,          // <?
  TokDef = 58,             // <def
  TokEndDef = 59,          // </def
  TokDefenv = 60,          // <defenv
  TokEndDefenv = 61,       // </defenv
  TokDefbody = 62,         // <defbody
  TokReturn = 63,          // <return
  TokBreak = 64,           // <break
  TokReduceOnNegop = 65,   // REDUCE_ON_NEGOP (grammar only)
  TokReduceOnPar = 66,     // REDUCE_ON_PAR (grammar only)
  TokReduceOnAsterisk = 67,  // REDUCE_ON_ASTERISK (grammar only)
  TokNegop = 68,           // NEGOP (grammar only)
  TokNotop = 69,           // NOTOP (grammar only)
  TokCount = 70,
  // Form input (form decoding only).
  TokFormName = 1001,       // a name
  TokFormValuePart = 1002,  // a piece of a value
  TokFormAmpersand = 1003,  // the "&" that ends a value
  TokFormDot = 1004,        // a "." between name parts
};

// The printed name of each token code below TokCount.
inline constexpr const char *kTokenNames[TokCount] = {
    "_EndOfFile", "Ident", "Integer", "Real", "QuotedString", "HTMLText", "TOKchars",
    "<dbquery", "<dbupdate", "dbSection", "TOKdbfname", "<assign", "<UserTag",
    "<UserEnvironment", "TOKinpfield", "</UserEnvironment", ">", "</db", "<include",
    "</include", "<shell", "</shell", "<mail", "=", "+", "-", "*", "/", "%", "null",
    "emptytuple", "[", "]", ".", "(", ",", "true", "false", "<", "==", "!=", "&&", "||",
    "<=", ">=", "!", ")", "</mail", "</=", "<let", "<while", "</while", "<ifempty", "<then",
    "</if", "<else", "<if", "<?", "<def", "</def", "<defenv", "</defenv", "<defbody",
    "<return", "<break", "REDUCE_ON_NEGOP", "REDUCE_ON_PAR", "REDUCE_ON_ASTERISK", "NEGOP",
    "NOTOP",
};

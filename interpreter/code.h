// The compact form pages run in: flat instruction arrays over a value stack.
//
// Statement lists and expressions are translated once, the first time they
// run, into arrays of instructions: names above every predefined one become
// local reads and writes that remember the slot they last found, constants
// become operands of their instruction, and the statements that decide what
// runs next (if, while, break, return) become direct jumps. Statements whose
// meaning other modules give (queries, includes, calls of tags, formats...)
// are one instruction that hands their node to that module. A list's stores
// of the current position that nothing can read before the next store are
// left out.
//
// Each instruction keeps the order of evaluation, the current position and
// the messages of the construct it stands for. The page keeps its tree:
// positions, the debug dump and the built-in functions (which receive their
// argument nodes) still read it.
#pragma once

#include <cstdint>

#include "base/value.h"
#include "base/idents.h"

struct RequestContext;
struct Node;
struct DefNode;
struct CodeUnit;

// The small functions the runner is made of are always inlined where the
// build optimizes. An unoptimized build keeps them as calls: there every
// inlined copy would keep its own places in the runner's frame, which a deep
// recursion has on the stack once per level.
#ifdef __OPTIMIZE__
#define TNX_RUNNER_INLINE [[gnu::always_inline]] inline
#else
#define TNX_RUNNER_INLINE inline
#endif

// The operators with Integer instructions of their own, comparisons last:
// X(name, operator code).
#define TNX_INTEGER_ARITHMETIC(X) X(Add, OpPlus) X(Sub, OpMinus) X(Mul, OpTimes) X(Div, OpDivide) X(Mod, OpModulo)
#define TNX_INTEGER_COMPARISONS(X) \
  X(Lt, OpLess) X(Le, OpLessEqual) X(Ge, OpGreaterEqual) X(Eq, OpEqual) X(Ne, OpNotEqual)
#define TNX_INTEGER_OPERATORS(X) TNX_INTEGER_ARITHMETIC(X) TNX_INTEGER_COMPARISONS(X)
// Each arithmetic operator with each comparison (in the orders above):
// X(arithmetic name, operator code, comparison name, operator code).
#define TNX_COMPARISONS_OF(X, name, op)                                                                  \
  X(name, op, Lt, OpLess) X(name, op, Le, OpLessEqual) X(name, op, Ge, OpGreaterEqual) X(name, op, Eq, OpEqual) \
  X(name, op, Ne, OpNotEqual)
// Each arithmetic operator with each arithmetic operator:
// X(outer name, operator code, inner name, operator code).
#define TNX_ARITHMETIC_OF(X, name, op)                                                                    \
  X(name, op, Add, OpPlus) X(name, op, Sub, OpMinus) X(name, op, Mul, OpTimes) X(name, op, Div, OpDivide) \
  X(name, op, Mod, OpModulo)
#define TNX_ARITHMETIC_PAIRS(X)                                                                   \
  TNX_ARITHMETIC_OF(X, Add, OpPlus) TNX_ARITHMETIC_OF(X, Sub, OpMinus) TNX_ARITHMETIC_OF(X, Mul, OpTimes) \
  TNX_ARITHMETIC_OF(X, Div, OpDivide) TNX_ARITHMETIC_OF(X, Mod, OpModulo)
#define TNX_ARITHMETIC_COMPARISONS(X)                                                              \
  TNX_COMPARISONS_OF(X, Add, OpPlus) TNX_COMPARISONS_OF(X, Sub, OpMinus) TNX_COMPARISONS_OF(X, Mul, OpTimes) \
  TNX_COMPARISONS_OF(X, Div, OpDivide) TNX_COMPARISONS_OF(X, Mod, OpModulo)
constexpr int kIntegerOperators = 10;
constexpr int kIntegerComparisons = 5;

// The instructions in the order of the runner's table.
enum CodeOp : uint8_t {
  // ---- expressions: each leaves one value on the stack
  CoConst,        // k (never a Tuple)
  CoEmptyTuple,   // a new empty tuple
  CoLocal,        // the local `name` (above every predefined one)
  CoName,         // the variable `name` as readVariable reads it
  CoBinary,       // pops right and left, pushes the operator's result
  CoBinaryK,      // pops left, k is the right operand
  CoLocalK,       // the local `name` as left operand, k as right
  CoUnary,        // pops the operand
  CoCopy,         // pops a value, pushes a value the receiver owns
  CoIndex,        // pops the base, then the index
  CoSelect,       // pops a cell, pushes its tuple's field `name`
  CoAssignLocal,  // pops a value into the local `name` and pushes it
  CoStore,        // pops a cell, then a value, stores it; pushes it unless `drop`
  CoBuiltin,      // calls the built-in function of the call node
  CoCall,         // calls the definition of the call node, evaluating its arguments
  // A call of a function made with <def whose arguments are all positional:
  // CoCallBegin opens the callee's frame for the current definition of
  // `name` and pushes it, or goes to `target` (a CoCall) when the
  // definition cannot take `hint` positional arguments by moving them;
  // the arguments' code follows, CoOwn after each one that later ones could
  // change; CoCallBound pops the `hint` arguments and the frame, pushes the
  // function's value and goes to `target`, past the CoCall.
  CoCallBegin,
  CoOwn,          // a String or Tuple on top that is no temporary becomes a copy the receiver owns
  CoCallBound,
  // ---- cells: each leaves a pointer to a cell on the stack
  CoCellName,     // ff, gl, se or the local `name`, made when missing
  CoCellSelect,   // pops a cell of a tuple, pushes its field `name`
  CoCellIndex,    // pops a base cell, then an index value
  CoNotAssignable,
  CoBadCell,      // a node kind no cell stands for
  // ---- statements
  CoDrop,         // pops a value and releases it when it is temporary
  CoOutput,       // pops a value and writes it as <? expression> does
  CoText,         // writes the text node
  CoTest,         // pops a condition: on when true, to `target` when false
  CoCheck,        // pops a condition and only checks that it is a Boolean
  CoJump,         // to `target`
  CoListEnd,      // the current position becomes none
  CoIfEmpty,      // the test of an <ifempty>: to `target` (its else part) when a field is filled
  CoStatement,    // runs a statement of another module; its code may unwind
  CoBreak,        // to `target` with the result RunBreak
  CoReturn,       // <return> without a value: the result RunReturn, to `target`
  CoReturnValue,  // pops the value of <return expression>, to `target`
  CoReturnValueExit,  // CoReturnValue whose target is the CoExit: the run ends here
  CoReturnAtExit,     // CoReturnValueExit that first makes the <return>'s position
                      // current, in place of a CoAt before a value that cannot see it
  CoUnwind,       // a <break> ending its loop: the result goes back to RunContinue
  CoAt,           // the current position becomes the node's
  CoExit,         // returns the result
  CoEnd,          // the end of an expression's code: returns the value on top
  CoLoopEnd,      // the end of a loop body: the position becomes none, then to `target`
  CoLetLocal,     // CoAssignLocal of a <let>: the value is not pushed
  CoOutputLocal,  // <? name> of a plain local: CoLocal, then CoOutput
  // <let name = name + a + b ...> with operands that only read: CoAppendOpen
  // pushes the accumulator, or goes to `target` (the ordinary translation)
  // when the local holds no text of its own; CoAppendPiece pops a piece into
  // it (`node` the operator); CoAppendClose pops it into the local.
  CoAppendOpen,
  CoAppendPiece,
  CoAppendClose,
  // ---- the operators above on two Integers, computed in the instruction
  // (anything else goes to applyBinary): CoAdd pops both operands, CoAddK
  // pops the left one and has k (an Integer) as the right one, CoAddL has
  // the local `name` as left operand and k as right one. The Let forms are
  // <let name = name op k>, `at` the position of the target; the KLet and
  // SLet forms are the K form and the plain form followed by <let name =>. The B forms
  // of the comparisons decide a condition like CoTest. The LL forms have two
  // locals as operands, `name` and `second`. The LS forms have the local
  // `name` as left operand and the value on top as the right one, which the
  // instruction before left there: an L form (marked by `drop`) that reads
  // only, and whose general way makes sure of the left local first, which a
  // read of it ahead of the right operand would have done.
#define TNX_CODE_FORM(name, op) Co##name,
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##K,
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##L,
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##Let,
  TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##KLet,
  TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##SLet,
  TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  // The Let and KLet forms whose position store nothing reads (`drop`):
  // forms of their own, which neither test nor set it.
#define TNX_CODE_FORM(name, op) Co##name##LetD,
  TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##KLetD,
  TNX_INTEGER_ARITHMETIC(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##B,
  TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##BK,
  TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##BL,
  TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##LL,
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##LS,
  TNX_INTEGER_OPERATORS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
#define TNX_CODE_FORM(name, op) Co##name##BLL,
  TNX_INTEGER_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  // A comparison with k deciding a condition whose left operand is an
  // arithmetic operator on the local `name` and a constant (the L form's
  // operands): `node` is the comparison, k its constant (branchK), and the
  // arithmetic's constant is `operand`. CoAddLtBL is `name + c < k`.
#define TNX_CODE_FORM(name, op, comparison, cop) Co##name##comparison##BL,
  TNX_ARITHMETIC_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  // An arithmetic operator on the local `name` and an arithmetic operator on
  // the local `second` and a constant (the LS form and the L form before
  // it): CoAddMulLLK is `name + second * k`, k the inner operator's
  // constant, kept as the L forms keep theirs (`target`).
#define TNX_CODE_FORM(name, op, inner, iop) Co##name##inner##LLK,
  TNX_ARITHMETIC_PAIRS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  // A Let D form (<let name = name op c>) directly followed by a BL form
  // comparing the same local with k (a loop's counter and its test): the
  // Let form's fields, and the BL form's k and jump read from the next
  // instruction, which stays in place for every other way. CoAddLetLt is
  // the Let form of + before the BL form of <.
#define TNX_CODE_FORM(name, op, comparison, cop) Co##name##Let##comparison,
  TNX_ARITHMETIC_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  // The same before a BLL form whose left local is the Let form's, the
  // right one `second` of the next instruction: CoAddLetLtLL.
#define TNX_CODE_FORM(name, op, comparison, cop) Co##name##Let##comparison##LL,
  TNX_ARITHMETIC_COMPARISONS(TNX_CODE_FORM)
#undef TNX_CODE_FORM
  kCodeOps
};

// Instructions are small: a page's top list has one or two per statement,
// and they live as long as its tree. Constant operands are read from the
// tree (the right operand of the operator's node, or the constant node),
// but for the Integer constant of an Integer form, which the instruction
// keeps.
struct CodeInstr {
  uint8_t op;       // CodeOp
  uint8_t drop;     // CoStore: the value is not pushed; CoReturnValue (while translated):
                    // its CoAt was left to it; the assignments to locals
                    // (CoLetLocal, CoAppendClose and the Let forms): the position
                    // they would set is never read, so they set none (the Let and
                    // KLet forms then become their D forms); the B forms:
                    // turned, comparing with the opposite of their node's operator;
                    // an L form before an LS form: it reads the LS form's local
                    // first on its general way
  uint32_t target;  // jumps: the instruction to go on with;
                    // CoStatement: where a RunBreak result goes on; the Integer
                    // forms K, L, Let and KLet: their constant (an int32_t), but
                    // for / and %, whose finished forms keep the distance in
                    // bytes to their IntegerDivisor, after the unit's code
  uint32_t hint;    // local reads and writes: the slot the name was found at last;
                    // CoStatement: where a return result goes on; CoBuiltin: the argument count
  // (The translator keeps jump fields as instruction indexes; a finished
  // unit holds each as the distance in bytes from its own instruction.)
  Identifier name;
  Node *node;       // the node whose position, messages and meaning apply
  union {
    const Node *at;     // assignments: the target, whose position becomes current
    Node **arguments;   // CoBuiltin: the argument expressions
    DefNode *callee;    // CoCallBegin: the definition last found to take the arguments
    CodeUnit *body;     // CoCallBound: the translation of the body it ran last
    int32_t branchK;    // the BK and BL forms: their Integer constant
    struct {
      Identifier name;  // the LL and BLL forms: the local of the right operand
      uint32_t hint;    // and the slot it was found at last
    } second;
    struct {
      int32_t k;         // branchK
      uint32_t operand;  // the arithmetic's constant (an int32_t); for / and %, as
                         // `target` of the other forms once the unit is finished
    } fused;             // the branches on an arithmetic L form
  };
};
static_assert(sizeof(CodeInstr) == 32, "four words an instruction");

// The instruction the jump field `field` of `in` leads to.
inline CodeInstr *jumpTarget(CodeInstr *in, uint32_t field) {
  return reinterpret_cast<CodeInstr *>(reinterpret_cast<char *>(in) + static_cast<int32_t>(field));
}

// One translated statement list or expression.
struct CodeUnit {
  CodeInstr *code;
  int32_t length;
  int32_t stackBytes;  // room for the most values the code keeps on the stack at once
                       // and the unused place below them
  Node *root;     // the list or expression translated
};

// The translation of an expression's value, made on first use.
CodeUnit *expressionCode(RequestContext *ctx, Node *expression);
// The translation of the cell an assignable expression denotes.
CodeUnit *cellCode(RequestContext *ctx, Node *expression);
// The translation of a statement list (not the empty one).
CodeUnit *listCode(RequestContext *ctx, Node *list);

// Runs the code of a statement list: the result code of runStatements. The
// runs remember where they found locals, in the instructions.
int runListCode(RequestContext *ctx, CodeUnit *unit, const Value &hostVariables);
// runListCode for the body of a call (without host variables) that openCall
// let in: its stack check, which leaves a margin far larger than a frame of
// the runner, makes the list's own needless.
int runBodyCode(RequestContext *ctx, CodeUnit *unit);
// Runs the code of an expression: its value, as eval returns it.
Value runValueCode(RequestContext *ctx, CodeUnit *unit);
// Runs the code of an assignable expression: its cell, as evallvalue returns it.
Value *runCellCode(RequestContext *ctx, CodeUnit *unit);

// The translations of a request, by node.
struct CodeState {
  struct Entry {
    const Node *node;
    CodeUnit *value;  // its value or list code
    CodeUnit *cell;   // its cell code
  };
  Entry *entries;  // open addressing on the node's address; node null = free
  uint32_t capacity;
  uint32_t used;
};

void beginCode(RequestContext *ctx);
void closeCode(RequestContext *ctx);

#!/usr/bin/env python3
"""Turns bison's XML report of frontend/grammar.y into the parser's C++ tables.

Usage: parsetables.py GRAMMAR.y REPORT.xml OUT.h OUT.cpp

Bison computes the LALR(1) automaton with the precedences applied; this
script reads the final actions of every state, adds what the driver's error
recovery needs (a continuation token per state), checks that repair always
reaches acceptance, and writes dense tables: one lookup per token and per
reduction.

Continuation token of a state: the first token of a shortest token sequence
that leads to acceptance from the state's shortest configuration (the stack
of states on a shortest path from the start state). Among completions of the
same length the first rule in grammar order decides, so `x = >` gets an
Integer (ExprList -> Integer comes before ExprList -> Ident).
"""
import heapq
import re
import sys
import xml.etree.ElementTree as ET

TOKEN_COUNT = 70
INF = float("inf")


def fail(message):
    sys.stderr.write("parsetables.py: %s\n" % message)
    sys.exit(1)


def read_actions(grammar_path):
    """The action name of every rule, in rule order, with the rule's lhs."""
    text = open(grammar_path).read()
    parts = text.split("\n%%\n")
    if len(parts) < 2:
        fail("no rules section in %s" % grammar_path)
    rules = re.sub(r"/\*.*?\*/", " ", parts[1], flags=re.S)
    result = []
    lhs = None
    for m in re.finditer(r"([A-Za-z_][A-Za-z_0-9]*)\s*:|\{\s*(\w+)\s*\}|;", rules):
        if m.group(1):
            lhs = m.group(1)
        elif m.group(2):
            result.append((lhs, m.group(2)))
    return result


class Grammar:
    def __init__(self, report):
        root = ET.parse(report).getroot()
        g = root.find("grammar")
        self.token_of = {}  # terminal name -> token code
        for t in g.find("terminals"):
            number = int(t.get("token-number"))
            if number < TOKEN_COUNT:
                self.token_of[t.get("name")] = number
        self.nonterminals = [n.get("name") for n in g.find("nonterminals")]
        self.nt_index = {n: i for i, n in enumerate(self.nonterminals)}
        self.rules = []  # (lhs, [rhs symbols])
        for r in g.find("rules"):
            rhs = [s.text for s in r.find("rhs") if s.tag == "symbol"]
            self.rules.append((r.find("lhs").text, rhs))
        self.states = []
        for s in root.find("automaton"):
            shifts, gotos, reductions, default = {}, {}, {}, None
            acts = s.find("actions")
            for tr in acts.find("transitions"):
                target = int(tr.get("state"))
                if tr.get("type") == "shift":
                    shifts[self.token_of[tr.get("symbol")]] = target
                else:
                    gotos[tr.get("symbol")] = target
            for rd in acts.find("reductions"):
                if rd.get("enabled") != "true":
                    continue
                rule = rd.get("rule")
                rule = 0 if rule == "accept" else int(rule)
                if rd.get("symbol") == "$default":
                    default = rule
                else:
                    reductions[self.token_of[rd.get("symbol")]] = rule
            kernel = []
            for item in s.find("itemset"):
                rule, dot = int(item.get("rule-number")), int(item.get("dot"))
                if dot > 0 or rule == 0:
                    kernel.append((rule, dot))
            self.states.append(dict(shifts=shifts, gotos=gotos, reductions=reductions,
                                    default=default, kernel=kernel))

    def is_terminal(self, sym):
        return sym in self.token_of

    def action(self, state, token):
        """('shift', s) | ('reduce', r) | ('accept',) | None."""
        st = self.states[state]
        if token in st["shifts"]:
            return ("shift", st["shifts"][token])
        if token in st["reductions"]:
            return ("reduce", st["reductions"][token])
        if st["default"] is not None:
            return ("accept",) if st["default"] == 0 else ("reduce", st["default"])
        return None

    def min_lengths(self):
        """Shortest yield length of every nonterminal and the first rule giving it."""
        minlen = {n: INF for n in self.nonterminals}

        def seq_len(seq):
            return sum(1 if self.is_terminal(s) else minlen[s] for s in seq)

        changed = True
        while changed:
            changed = False
            for lhs, rhs in self.rules:
                c = seq_len(rhs)
                if c < minlen[lhs]:
                    minlen[lhs] = c
                    changed = True
        minrule = {}
        for i, (lhs, rhs) in enumerate(self.rules):
            if lhs not in minrule and seq_len(rhs) == minlen[lhs]:
                # A rule that reaches the minimum only through lhs itself
                # would make the choice circular.
                if lhs not in rhs:
                    minrule[lhs] = i
        for n in self.nonterminals:
            if minlen[n] == INF:
                fail("nonterminal %s derives no terminal string" % n)
            if n not in minrule:
                fail("no well-founded shortest rule for %s" % n)
        self.minlen, self.minrule, self.seq_len = minlen, minrule, seq_len

    def first_of_min(self, seq, seen=()):
        """First token of the shortest yield of the sequence, or None if empty."""
        for s in seq:
            if self.is_terminal(s):
                return self.token_of[s]
            if s in seen:
                fail("circular shortest yield through %s" % s)
            f = self.first_of_min(self.rules[self.minrule[s]][1], seen + (s,))
            if f is not None:
                return f
        return None


def canonical_stacks(g):
    """A shortest stack of states for every state."""
    stacks = {0: (0,)}
    queue = [0]
    while queue:
        nxt = []
        for s in queue:
            st = g.states[s]
            for target in sorted(list(st["shifts"].values()) + list(st["gotos"].values())):
                if target not in stacks:
                    stacks[target] = stacks[s] + (target,)
                    nxt.append(target)
        queue = nxt
    return stacks


def shortest_completion_first(g, stack):
    """First token of a shortest completion of the stack (Dijkstra over stacks)."""
    counter = 0
    heap = [(0, counter, stack, None)]
    done = set()
    while heap:
        cost, _, st, first = heapq.heappop(heap)
        if st == "accept":
            return first
        if st in done:
            continue
        done.add(st)
        top = st[-1]
        for rule, dot in g.states[top]["kernel"]:
            lhs, rhs = g.rules[rule]
            beta = rhs[dot:]
            c = g.seq_len(beta)
            f = first if first is not None else g.first_of_min(beta)
            if rule == 0:
                nxt = "accept"
            else:
                base = st[:len(st) - dot]
                nxt = base + (g.states[base[-1]]["gotos"][lhs],)
            counter += 1
            heapq.heappush(heap, (cost + c, counter, nxt, f))
    fail("no completion for stack %r" % (stack,))


def simulate_repair(g, stack, cont, limit=2000):
    """Follows continuation tokens from the stack; True when it accepts."""
    stack = list(stack)
    for _ in range(limit):
        t = cont[stack[-1]]
        a = g.action(stack[-1], t)
        if a is None:
            return False
        if a[0] == "accept" or (a[0] == "shift" and t == 0):
            return True
        if a[0] == "shift":
            stack.append(a[1])
        else:
            lhs, rhs = g.rules[a[1]]
            if len(rhs):
                del stack[len(stack) - len(rhs):]
            stack.append(g.states[stack[-1]]["gotos"][lhs])
    return False


def feed(g, stack, t):
    """The stack after the token is shifted, or None when it is an error."""
    stack = list(stack)
    while True:
        a = g.action(stack[-1], t)
        if a is None or a[0] == "accept":
            return None
        if a[0] == "shift":
            stack.append(a[1])
            return tuple(stack)
        lhs, rhs = g.rules[a[1]]
        if len(rhs):
            del stack[len(stack) - len(rhs):]
        stack.append(g.states[stack[-1]]["gotos"][lhs])


def check_repair(g, cont, stacks):
    """Repair must reach acceptance from every shortest stack and from every
    configuration that a few valid tokens reach."""
    for s, st in stacks.items():
        if not simulate_repair(g, st, cont):
            fail("repair does not terminate from state %d" % s)
    frontier = [(0,)]
    seen = set(frontier)
    for _ in range(4):
        nxt = []
        for st in frontier:
            for t in range(1, TOKEN_COUNT):
                f = feed(g, st, t)
                if f is not None and f not in seen:
                    seen.add(f)
                    nxt.append(f)
        frontier = nxt
    for st in seen:
        if not simulate_repair(g, st, cont):
            fail("repair does not terminate from stack %r" % (st,))
    return len(seen)


def main():
    grammar_path, report, out_h, out_cpp = sys.argv[1:5]
    g = Grammar(report)
    actions = read_actions(grammar_path)
    if len(actions) != len(g.rules) - 1:
        fail("%d action blocks for %d rules" % (len(actions), len(g.rules) - 1))
    for i, (lhs, name) in enumerate(actions, start=1):
        if lhs != g.rules[i][0]:
            fail("rule %d: action %s stands under %s, not %s" % (i, name, lhs, g.rules[i][0]))
    g.min_lengths()
    stacks = canonical_stacks(g)
    if len(stacks) != len(g.states):
        fail("unreachable states")
    cont = [shortest_completion_first(g, stacks[s]) for s in range(len(g.states))]
    # Only the accepting state has no completion; repair never stands there.
    cont = [0 if c is None else c for c in cont]
    checked = check_repair(g, cont, stacks)

    names = []
    for _, name in actions:
        if name not in names:
            names.append(name)
    n_states, n_nt = len(g.states), len(g.nonterminals)

    # Action entries: 0 error, s + 1 shift to s, -r reduce by rule r,
    # kAccept for the end of input in the accepting state.
    ACCEPT = -32768
    rows = []
    for s in range(n_states):
        row = []
        for t in range(TOKEN_COUNT):
            a = g.action(s, t)
            if a is None:
                row.append(0)
            elif a[0] == "shift":
                st = g.states[a[1]]
                row.append(ACCEPT if t == 0 and st["default"] == 0 else a[1] + 1)
            elif a[0] == "accept":
                row.append(ACCEPT)
            else:
                row.append(-a[1])
        rows.append(row)
    gotos = []
    for s in range(n_states):
        row = [0] * n_nt
        for sym, target in g.states[s]["gotos"].items():
            row[g.nt_index[sym]] = target
        gotos.append(row)
    # A state whose only action is its default reduction needs no lookahead.
    lone = []
    for s in range(n_states):
        st = g.states[s]
        ok = st["default"] not in (None, 0) and not st["shifts"] and not st["reductions"]
        lone.append(st["default"] if ok else 0)

    # States where page text only joins the statement list on top of the
    # stack: shifting HTMLText, reducing Statement -> HTMLText and then
    # Statements -> Statements Statement comes back to the same state, so
    # the driver appends the text node without the three steps.
    text_rule = next(i for i, (l, r) in enumerate(g.rules) if l == "Statement" and r == ['"HTMLText"'])
    append_rule = next(i for i, (l, r) in enumerate(g.rules)
                       if l == "Statements" and r == ["Statements", "Statement"])
    text_append = []
    for s in range(n_states):
        st = g.states[s]
        a = g.action(s, 5)
        ok = (a is not None and a[0] == "shift" and lone[a[1]] == text_rule
              and "Statement" in st["gotos"] and lone[st["gotos"]["Statement"]] == append_rule
              and all(dot > 0 and g.rules[rule][1][dot - 1] == "Statements"
                      for rule, dot in st["kernel"]))
        text_append.append(1 if ok else 0)
    if not any(text_append):
        fail("no state appends page text")

    with open(out_h, "w") as h:
        h.write("// Generated by frontend/parsetables.py from frontend/grammar.y. Do not edit.\n")
        h.write("#pragma once\n\n#include <cstdint>\n\n")
        h.write("constexpr int kParseStates = %d;\n" % n_states)
        h.write("constexpr int kParseTokens = %d;\n" % TOKEN_COUNT)
        h.write("constexpr int kParseNonterminals = %d;\n" % n_nt)
        h.write("constexpr int kParseRules = %d;\n" % len(g.rules))
        h.write("constexpr int16_t kParseAccept = %d;\n" % ACCEPT)
        h.write("// Statements -> Statements Statement.\n")
        h.write("constexpr int kParseAppendRule = %d;\n\n" % append_rule)
        h.write("// The semantic action of each rule.\nenum ParseAction : uint8_t {\n")
        for n in names:
            h.write("  %s,\n" % n)
        h.write("};\n\n")
        h.write("struct ParseRule {\n  uint8_t lhs;     // nonterminal index\n"
                "  uint8_t length;  // symbols on the right-hand side\n"
                "  uint8_t action;  // ParseAction\n};\n\n")
        h.write("// [state * kParseTokens + token]: 0 error, s + 1 shift to s, -r reduce by r,\n"
                "// kParseAccept: the end of input completes the page.\n")
        h.write("extern const int16_t kParseAction[kParseStates * kParseTokens];\n")
        h.write("// [state * kParseNonterminals + nonterminal]: the state after the goto.\n")
        h.write("extern const int16_t kParseGoto[kParseStates * kParseNonterminals];\n")
        h.write("extern const ParseRule kParseRule[kParseRules];\n")
        h.write("// The rule a state reduces by without looking at a token, or 0.\n")
        h.write("extern const uint8_t kParseLoneReduce[kParseStates];\n")
        h.write("// 1 where HTMLText is appended to the Statements value on top of the stack.\n")
        h.write("extern const uint8_t kParseTextAppend[kParseStates];\n")
        h.write("// The first token of a shortest completion from each state.\n")
        h.write("extern const uint8_t kParseContinuation[kParseStates];\n")
        h.write("// Nonterminal names, for tests and tracing.\n")
        h.write("extern const char *const kParseNonterminalNames[kParseNonterminals];\n")
    with open(out_cpp, "w") as c:
        c.write("// Generated by frontend/parsetables.py from frontend/grammar.y. Do not edit.\n")
        c.write("// %d states; repair checked from %d configurations.\n" % (n_states, checked))
        c.write('#include "frontend/parsetables_gen.h"\n\n')
        c.write("const int16_t kParseAction[kParseStates * kParseTokens] = {\n")
        for s, row in enumerate(rows):
            c.write("  /* %3d */ %s,\n" % (s, ", ".join(str(v) for v in row)))
        c.write("};\n\nconst int16_t kParseGoto[kParseStates * kParseNonterminals] = {\n")
        for s, row in enumerate(gotos):
            c.write("  /* %3d */ %s,\n" % (s, ", ".join(str(v) for v in row)))
        c.write("};\n\nconst ParseRule kParseRule[kParseRules] = {\n")
        c.write("  {%d, 2, 0},  // $accept\n" % g.nt_index[g.rules[0][0]])
        for i in range(1, len(g.rules)):
            lhs, rhs = g.rules[i]
            c.write("  {%d, %d, %s},  // %d %s -> %s\n" % (
                g.nt_index[lhs], len(rhs), actions[i - 1][1], i, lhs,
                " ".join(rhs).replace("*/", "* /") or "(empty)"))
        c.write("};\n\nconst uint8_t kParseLoneReduce[kParseStates] = {\n  %s,\n};\n" %
                ", ".join(str(v) for v in lone))
        c.write("\nconst uint8_t kParseTextAppend[kParseStates] = {\n  %s,\n};\n" %
                ", ".join(str(v) for v in text_append))
        c.write("\nconst uint8_t kParseContinuation[kParseStates] = {\n  %s,\n};\n" %
                ", ".join(str(v) for v in cont))
        c.write("\nconst char *const kParseNonterminalNames[kParseNonterminals] = {\n  %s,\n};\n" %
                ", ".join('"%s"' % n for n in g.nonterminals))


if __name__ == "__main__":
    main()

// Built-in predicates: comparisons, integer arithmetic, "#int" and the
// packing and unpacking of function terms.
//
// A built-in literal is never matched against facts: the grounder evaluates
// it under its current substitution (an array of TERM indexed by variable
// number; an entry holding TERM_NULLCONST is unbound). Evaluation either tests
// the literal or binds its output argument. The objects are stateless; one
// object serves every atom of its predicate, whatever the atom's arity.
//
// Values: integers are non-negative 32-bit values held in the TERM itself.
// Built-ins never report errors: an argument of the wrong kind, a divisor 0,
// a result out of range or a text without the functor's form makes the
// literal false for this substitution. All arithmetic is done in 64 bits, so
// no result wraps. The negation flag of the literal is not read: evaluation
// tells whether the atom holds.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/rules.h"

// The registry hashes predicate indexes by themselves (bucket = key modulo
// the bucket count).
struct BUILTIN_INDEX_hasher {
    size_t operator()(unsigned k) const { return k; }
};

class BUILTIN_TYPE;
typedef std::unordered_map<unsigned, BUILTIN_TYPE *, BUILTIN_INDEX_hasher> BUILTIN_MAP;

class BUILTIN_TYPE {
public:
    // The ids returned by getId.
    enum ID : unsigned {
        EQUALITY = 0,
        INEQUALITY = 1,
        LESS = 2,
        GREATER = 3,
        LESS_OR_EQ = 4,
        GREATER_OR_EQ = 5,
        INT = 6,
        PREC = 7,
        SUCC = 8,
        MOD = 9,
        ADD = 10,
        MULT = 11,
        SUBT = 12,
        DIV = 13,
        FUN_PACK = 14,
        FUN_UNPACK = 15
    };
    // ATOM::getBuiltinID of an atom whose predicate has no registered object.
    static constexpr unsigned NO_BUILTIN = 0xffffffffu;

    virtual unsigned getId() const = 0;
    // The predicate name the built-in's atoms are entered under.
    virtual const char *getName() const = 0;
    // d = 0: no argument must be bound; d > 0: the first d; d < 0: all but
    // the last -d. The positions from there on are output positions.
    virtual int getNeedToBeBound() const = 0;
    // Evaluation can bind an unbound argument.
    virtual bool canProduceOutput() const { return false; }
    // The output can exceed every input (repeated use needs MaxInteger).
    virtual bool couldGrowUnlimited() const { return false; }
    // The output is a new packed function term.
    virtual bool buildComplexTerm() const { return false; }
    // Evaluated once per substitution (true) or once per solution on the
    // grounder's enumeration counter (false).
    virtual bool isFunctional() const = 0;
    virtual ~BUILTIN_TYPE() = default;

    // The grounder's single entry for every built-in. `counter` is the
    // enumeration state of the literal's cell (0 whenever the cell is set up
    // for a new binding of the earlier literals); functional built-ins
    // ignore it.
    virtual bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &counter) const = 0;

    // The object for a built-in predicate name (a new object the caller
    // owns), or null when the name is no built-in.
    static BUILTIN_TYPE *create(std::string_view name);
    static BUILTIN_TYPE *create(const char *name) { return create(std::string_view(name)); }

    // Predicate index -> the object registered for it. The map owns its
    // objects. Never destroyed, like the names tables.
    static BUILTIN_MAP &index_builtin_map;

    // Registration: the first object registered for a predicate is kept.
    // Returns true when `builtin` was stored (the registry now owns it);
    // false when the predicate already has an object, and then the caller
    // still owns `builtin` and deletes it.
    static bool addBuiltin(unsigned predicate, BUILTIN_TYPE *builtin);
    static bool addBuiltin(const ATOM &atom, BUILTIN_TYPE *builtin) {
        return addBuiltin(atom.getIndex(), builtin);
    }
    // The object registered for the atom's predicate; when there is none yet
    // and the predicate's name is a built-in, creates and registers one.
    // Null when the name is no built-in.
    static BUILTIN_TYPE *registerAtom(const ATOM &atom);
    // The object registered for a predicate, or null.
    static BUILTIN_TYPE *find(unsigned predicate) {
        return predicate < byPredicate.size() ? byPredicate[predicate] : nullptr;
    }
    // Deletes every registered object and empties the map (its buckets stay).
    static void clearIndexBuiltinMap();

private:
    // The map's contents by predicate index: the grounder looks a built-in
    // up for every candidate it tests.
    static std::vector<BUILTIN_TYPE *> &byPredicate;
};

class FUNCTIONAL_BUILTIN : public BUILTIN_TYPE {
public:
    bool isFunctional() const override { return true; }
    virtual bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const = 0;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return evaluate(literal, substitution);
    }
};

class NON_FUNCTIONAL_BUILTIN : public BUILTIN_TYPE {
public:
    int getNeedToBeBound() const override { return 0; }
    bool isFunctional() const override { return false; }
};

// Packed function terms: a ground function term is the string constant
// spelled as the functor, "(", the argument texts joined by "," and ")".
class COMPLEX_TERM_BUILTIN : public FUNCTIONAL_BUILTIN {
public:
    bool canProduceOutput() const override { return true; }

    // Appends the top-level argument texts of `text` to `out`: the text from
    // the first `open` (or the start, when there is none) is split at "," and
    // `close` outside nested brackets and double quotes. A text of exactly two
    // characters has no arguments; text after the last separator that no
    // "," or `close` ends is dropped. The views point into `text`.
    static void extractFunctionArgs(std::string_view text, std::vector<std::string_view> &out, char open,
                                    char close);
    static void extractFunctionArgs(std::string text, std::vector<std::string> &out, char open, char close);
    static bool isStartSymbol(char c) { return c == '(' || c == '[' || c == '{'; }
    static bool isEndSymbol(char c) { return c == ')' || c == ']' || c == '}'; }
};

// The concrete functional built-ins. Each also overrides the three-argument
// entry so that a call through BUILTIN_TYPE reaches its evaluation with a
// single indirect call.

// Comparisons X, Y under the order of terms: strings byte-wise by text,
// integers by value, variables and function placeholders by number, and
// across kinds variable < string < integer < null constant < function.
class EQUALITY_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return EQUALITY; }
    const char *getName() const override { return "=="; }
    int getNeedToBeBound() const override { return 2; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return EQUALITY_BUILTIN::evaluate(literal, substitution);
    }
};

class INEQUALITY_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return INEQUALITY; }
    const char *getName() const override { return "!="; }
    int getNeedToBeBound() const override { return 2; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return INEQUALITY_BUILTIN::evaluate(literal, substitution);
    }
};

class LESS_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return LESS; }
    const char *getName() const override { return "<"; }
    int getNeedToBeBound() const override { return 2; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return LESS_BUILTIN::evaluate(literal, substitution);
    }
};

class GREATER_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return GREATER; }
    const char *getName() const override { return ">"; }
    int getNeedToBeBound() const override { return 2; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return GREATER_BUILTIN::evaluate(literal, substitution);
    }
};

class LESS_OR_EQ_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return LESS_OR_EQ; }
    const char *getName() const override { return "<="; }
    int getNeedToBeBound() const override { return 2; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return LESS_OR_EQ_BUILTIN::evaluate(literal, substitution);
    }
};

class GREATER_OR_EQ_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return GREATER_OR_EQ; }
    const char *getName() const override { return ">="; }
    int getNeedToBeBound() const override { return 2; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return GREATER_OR_EQ_BUILTIN::evaluate(literal, substitution);
    }
};

// Arithmetic over the naturals; the last argument is the output. With every
// argument bound the relation is tested (no MaxInteger check); otherwise the
// output is computed, within 0..2147483647 and, for "+", "*" and "#succ",
// within a set MaxInteger; "*" also stays within 999999999.
// "#prec"(X, Y): Y = X - 1
class PREC_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return PREC; }
    const char *getName() const override { return "#prec"; }
    int getNeedToBeBound() const override { return 1; }
    bool canProduceOutput() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return PREC_BUILTIN::evaluate(literal, substitution);
    }
};

// "#succ"(X, Y): Y = X + 1
class SUCC_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return SUCC; }
    const char *getName() const override { return "#succ"; }
    int getNeedToBeBound() const override { return 1; }
    bool canProduceOutput() const override { return true; }
    bool couldGrowUnlimited() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return SUCC_BUILTIN::evaluate(literal, substitution);
    }
};

// "#mod"(X, Y, Z): Z = X mod Y
class MOD_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return MOD; }
    const char *getName() const override { return "#mod"; }
    int getNeedToBeBound() const override { return 2; }
    bool canProduceOutput() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return MOD_BUILTIN::evaluate(literal, substitution);
    }
};

// "+"(X, Y, Z): Z = X + Y
class ADD_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return ADD; }
    const char *getName() const override { return "+"; }
    int getNeedToBeBound() const override { return 2; }
    bool canProduceOutput() const override { return true; }
    bool couldGrowUnlimited() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return ADD_BUILTIN::evaluate(literal, substitution);
    }
};

// "*"(X, Y, Z): Z = X * Y
class MULT_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return MULT; }
    const char *getName() const override { return "*"; }
    int getNeedToBeBound() const override { return 2; }
    bool canProduceOutput() const override { return true; }
    bool couldGrowUnlimited() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return MULT_BUILTIN::evaluate(literal, substitution);
    }
};

// "-"(X, Y, Z): Z = X - Y
class SUBT_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return SUBT; }
    const char *getName() const override { return "-"; }
    int getNeedToBeBound() const override { return 2; }
    bool canProduceOutput() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return SUBT_BUILTIN::evaluate(literal, substitution);
    }
};

// "/"(X, Y, Z): Z = X / Y, truncated
class DIV_BUILTIN final : public FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return DIV; }
    const char *getName() const override { return "/"; }
    int getNeedToBeBound() const override { return 2; }
    bool canProduceOutput() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return DIV_BUILTIN::evaluate(literal, substitution);
    }
};

// "#function_pack"(f, A1..An, T): T becomes the string constant
// f(A1,..,An). A bound T is compared with the packed text instead of being
// overwritten.
class FUN_PACK_BUILTIN final : public COMPLEX_TERM_BUILTIN {
public:
    unsigned getId() const override { return FUN_PACK; }
    const char *getName() const override { return "#function_pack"; }
    int getNeedToBeBound() const override { return -1; }
    bool buildComplexTerm() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return FUN_PACK_BUILTIN::evaluate(literal, substitution);
    }
};

// "#function_unpack"(T, f, A1..An): T's text must be f(p1,..,pn). An
// unbound Ai is bound to pi (an integer when pi is all digits, else the
// string constant); a bound Ai must print as pi. On failure the bindings made
// for earlier arguments stay (the grounder resets the literal's outputs).
class FUN_UNPACK_BUILTIN final : public COMPLEX_TERM_BUILTIN {
public:
    unsigned getId() const override { return FUN_UNPACK; }
    const char *getName() const override { return "#function_unpack"; }
    int getNeedToBeBound() const override { return 2; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution) const override;
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &) const override {
        return FUN_UNPACK_BUILTIN::evaluate(literal, substitution);
    }
};

// "#int"(X): a bound integer X in 0..MaxInteger (any when MaxInteger is
// unset) holds once per counter; an unbound X is bound
// to 0, 1, ..., MaxInteger on successive calls, then the call fails (at once
// when MaxInteger is unset).
// The counter is the next value to hand out; a negative counter marks an
// enumeration that is over.
class INT_BUILTIN final : public NON_FUNCTIONAL_BUILTIN {
public:
    unsigned getId() const override { return INT; }
    const char *getName() const override { return "#int"; }
    bool canProduceOutput() const override { return true; }
    bool evaluate(const TLITERAL<ATOM> &literal, TERM *substitution, int &counter) const override;
};

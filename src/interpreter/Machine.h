#pragma once
// The TrueType interpreter on which instruction objects execute. Only its
// name and its abstractness are settled so far; the state and the virtual
// interface belong to the interpreter.

class Machine {
public:
    Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    virtual ~Machine() = 0;
};

inline Machine::~Machine() = default;

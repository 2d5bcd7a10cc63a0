#pragma once
// A logged-in operator with chosen rights for the length of a scope.
#include "admin/Operator.h"

// Installs CurrentOperator with exactly these rights for the scope.
class OperatorScope {
public:
    explicit OperatorScope(const QList<int>& rights, const QString& login = "clerk") {
        previous_ = CurrentOperator;
        op_.LoginId = login;
        for (int r : rights) AddRightItem(op_.Rights, r);
        CurrentOperator = &op_;
    }
    ~OperatorScope() { CurrentOperator = previous_; }

private:
    TOperator op_;
    TOperator* previous_;
};

#pragma once
// A visitor made of several lambdas, one per alternative of a variant:
//     std::visit(common::Overloaded{[](const A&) { ... }, [](const B&) { ... }}, value);

namespace common {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace common

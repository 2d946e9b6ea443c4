#pragma once
// Trace text made comparable across runs: the addresses and times a trace writes change with
// every run, what the exports write around them does not.
#include <functional>
#include <string>

namespace tarnwell::test {

// Pointers (16 upper-case hex digits) become P1, P2, ... in order of first appearance and the
// null pointer NULLPTR; the times of ENTER and EXIT lines become T. Lines for which `keep`
// answers false are left out before anything else is done to them.
[[nodiscard]] std::string normaliseTrace(const std::string& trace,
                                         const std::function<bool(const std::string& line)>& keep);

}  // namespace tarnwell::test

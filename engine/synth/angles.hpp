#pragma once
// The float constants of the synthesiser's angle arithmetic: phases run over [0, two_pi).

namespace synth {

inline constexpr float half_pi = 1.5707964f;
inline constexpr float pi = 3.1415927f;
inline constexpr float two_pi = 6.2831855f;

}  // namespace synth

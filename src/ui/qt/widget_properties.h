// Dynamic properties that the shell's widgets carry for the parts that act
// on them from outside: the scripted user finds an applet control by its
// id, and the input recorder knows which widgets ask for double taps.
#pragma once

namespace zx {

// An applet control carries its id in this property.
inline constexpr char kControlIdProperty[] = "zxControlId";
// A widget whose class asks for double taps carries this property, true.
inline constexpr char kDoubleTapsProperty[] = "zxDoubleTaps";

}  // namespace zx

// The game's clock and its busy waits.
#pragma once

#include <cstdint>

namespace Unit1 {

// The multimedia timer's millisecond count as a signed value; compare two
// readings with Elapsed, which survives the count's wrap-around.
int32_t NowMs();
int32_t Elapsed(int32_t since);
// Waits at least ms milliseconds in 1 ms sleeps; always sleeps once.
void WaitMs(int32_t ms);

// How the game leaves when the player closes its window or the program is
// asked to end: not an error, so nothing but DXDraw1Initialize catches it.
struct EQuitGame {};
// Every wait of the game calls this: it looks at the machine's input (at
// most once a millisecond) and raises EQuitGame once a close request came
// or the application is leaving.
void CheckQuit();

}  // namespace Unit1

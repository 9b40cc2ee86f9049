// pc.h - the PC as the system's code sees it: video BIOS, VGA ports and
// frame memory, text console, heap and the run-time error report.
//
// These stand in for the old PC's services one for one, so the modules above
// talk to the adapter the old way (mode13 writes the DAC through ports 3C8h and
// 3C9h and polls port 3DAh). Every call is made from the program's one thread.
// Time enters only through the adapter's clock behind inByte(kInputStatus1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc {

inline constexpr std::uint8_t kModeText = 0x03;      // 80 x 25 colour text
inline constexpr std::uint8_t kModeGraphics = 0x13;  // 320 x 200, 256 colours
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;
inline constexpr std::uint8_t kRetraceBit = 0x08;  // set in kInputStatus1 during vertical retrace
inline constexpr std::size_t kFrameMemoryBytes = 64000;

// Video BIOS set-mode (interrupt 10h, function 00h), called by mode13. Mode 3
// clears the text screen and homes the cursor; mode 13h clears the frame
// memory and loads the adapter's default palette. Other modes are ignored.
void setVideoMode(std::uint8_t mode);

// The frame memory at segment A000h: kFrameMemoryBytes bytes, owned by the
// adapter, written by mode13's copyPage; shown while mode 13h is active.
std::uint8_t* frameMemory();

// Port output: 3C8h sets the DAC write index; each byte to 3C9h sets the next
// component (red, green, blue) of that entry, kept to 6 bits, the index
// advancing after every third. Other ports are ignored.
void outByte(std::uint16_t port, std::uint8_t value);
void outBlock(std::uint16_t port, const std::uint8_t* bytes, std::size_t count);

// Port input: 3DAh gives kRetraceBit while a vertical retrace is under way.
// A read that would repeat the previous answer with no edge since sleeps
// until the next edge (still giving the old answer), and the read after it
// answers at that edge, so a polling loop costs no CPU and sees every edge
// when it happens. Other ports read 0FFh.
std::uint8_t inByte(std::uint16_t port);

// Text console. Each call first ends the program with exit code 255 if a
// break was requested, leaving the screen in whatever mode it is in.
// At start-up: the console takes over; a graphics screen becomes 80 x 25 text.
void startConsole();
// Clears the text screen; the cursor goes to the top-left corner.
void consoleClear();
// Writes code-page-437 bytes at the cursor, every byte shown as its glyph
// (control codes too), wrapping after column 80; then a line break. The
// screen scrolls up a row when the cursor passes the bottom.
void consoleWriteLine(std::string_view cp437);
// True when a key waits in the keyboard buffer; never waits.
bool consoleKeyPressed();
// One character from the keyboard buffer, waiting for a key when it is empty.
// A key without a character gives 0, and its scan code on the next read.
std::uint8_t consoleReadKey();

// Heap. A request the heap cannot meet ends the program with run-time error
// 203; a successful one returns a block owned by the caller until heapFree.
void* heapAlloc(std::size_t bytes);
void heapFree(void* block, std::size_t bytes);

// Writes "Runtime error NNN at SSSS:OOOO." on standard output and ends the
// program with exit code NNN, running none of the program's clean-up.
[[noreturn]] void runtimeError(int code);

// Ends the program with the exit code, as a return from its main routine would.
[[noreturn]] void exitProgram(int code);

}  // namespace pc

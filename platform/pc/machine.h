#pragma once
// The PC the toolkit and the application are written for: the text adapter's memory and BIOS
// values, the video services, the ordinary text output, the keyboard and the tone output.
// Presentation is the Console's job.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc/console.h"

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kScreenCells = kScreenRows * kScreenColumns;

class Machine {
 public:
  static constexpr int kColourPages = 8;
  static constexpr int kPageBytes = 4096;  // 0040:004C in 80 x 25 text mode
  static constexpr std::uint16_t kMonoPort = 0x3B4;
  static constexpr std::uint16_t kColourPort = 0x3D4;

  Machine(Console& console, bool monochrome);

  // Text memory (B800:0000 on colour, B000:0000 on monochrome) and the BIOS data area.
  std::uint8_t* textMemory() { return memory_.data(); }
  const std::uint8_t* textMemory() const { return memory_.data(); }
  int textMemoryBytes() const { return monochrome_ ? kPageBytes : kPageBytes * kColourPages; }
  int biosColumns() const { return kScreenColumns; }
  int biosPageSize() const { return kPageBytes; }
  std::uint16_t biosCrtcPort() const { return monochrome_ ? kMonoPort : kColourPort; }
  std::uint16_t biosEquipment() const { return monochrome_ ? 0x0030 : 0x0020; }
  // The display status register (port + 6): bit 0 alternates, as a retrace comes and goes.
  std::uint8_t readStatusRegister();
  bool monochrome() const { return monochrome_; }

  // BIOS video services; rows and columns 0-based as the BIOS counts them.
  void cursorPosition(int page, int& row, int& column) const;
  void cursorShape(int& start, int& end) const;
  void setCursorShape(int start, int end);                // 01h
  void setCursorPosition(int page, int row, int column);  // 02h
  void clearWindow(int top, int left, int bottom, int right,
                   std::uint8_t attribute);         // 06h, 0 lines
  void teletype(std::uint8_t character, int page);  // 0Eh; 7 rings the bell
  // Teletype output that shows every byte as its glyph (7 included): data is never interpreted.
  void teletypeGlyph(std::uint8_t character, int page);

  // Ordinary text output: a current colour and an output position; 1-based like BASIC.
  void setColour(int foreground, int background);
  void setOutputPosition(int row, int column);
  void writeText(std::string_view text);
  void clearScreen();
  void hideCursor();
  std::uint8_t currentAttribute() const { return currentAttribute_; }

  // Keyboard.
  int consoleInput();   // DOS 07h: a character, or 0 followed by the scan code on the next call
  std::string inkey();  // one whole key as a key text of one or two characters; waits for it
  // Presents the screen and takes one whole key if it comes within timeoutMs.
  std::optional<KeyCode> keyWithin(int timeoutMs);

  // Tone output; a cue whose tones all come out silent is not sounded.
  void sound(std::initializer_list<Tone> tones);

  // Presents page 0 now (the terminal shows it; the script counts it).
  void present();
  Console& console() { return console_; }

 private:
  std::uint8_t* pageCells(int page);
  KeyCode nextKey();

  Console& console_;
  bool monochrome_;
  std::array<std::uint8_t, kPageBytes * kColourPages> memory_{};
  std::array<int, kColourPages> cursorRow_{};
  std::array<int, kColourPages> cursorColumn_{};
  int cursorStart_ = 6;
  int cursorEnd_ = 7;
  std::uint8_t status_ = 0;
  int pendingScan_ = -1;
  std::uint8_t currentAttribute_ = 0x07;
  int outputRow_ = 0;
  int outputColumn_ = 0;
};

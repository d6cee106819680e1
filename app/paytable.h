#pragma once
// The application's state: everything that lives for the whole run, in one object that every
// routine of the application takes by reference.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/hostpath.h"
#include "platform/files/record_file.h"
#include "platform/pc/console.h"
#include "screen/screenbuffer.h"
#include "store/taxrecord.h"
#include "store/taxstore.h"

class Machine;

constexpr int kConfigBytes = 185;
constexpr int kListSlots = 101;  // slot 0 unused
constexpr int kExitKeyCount = 20;

// The four characters in front of the list's key hints: three arrows and a blank.
extern const std::string KeyHintPrefix;
extern const std::string AmountChars;  // the digits and "."
extern const std::string TextChars;    // 94 printable characters
constexpr Tone AlertTone{1500, 2};
constexpr Tone RejectTone{100, 4};

// A configured colour, as its whole attribute and as the pair SPLITCLR makes of it.
struct ColourRole {
  int attribute = 0;
  int foreground = 0;
  int background = 0;
};

using ListEntry = std::string;  // 19 characters: number, then the 15 description bytes

struct Paytable {
  Paytable(Machine& m, std::string driveRoot = "/") : machine(m), DriveRoot(std::move(driveRoot)) {}

  Machine& machine;
  // The host directory that stands for the root of the drive (tests give a temporary tree).
  std::string DriveRoot;
  std::string DataPath;
  // DataPath as the operator spelled it, before the command line was turned into capitals.
  std::string DataPathAsTyped;
  // The data directory's listings while start-up finds and opens its files, so that each
  // directory on the way is read once; empty afterwards, so that a save looks afresh.
  DirectoryCache StartUpListings;
  int SoundFactor = 1;

  TaxStore TaxFile;       // file 1, records of 287 bytes
  RecordFile ConfigFile;  // file 3, records of 185 bytes
  std::array<ListEntry, kListSlots> TableList;
  int TableCount = 0;
  int ListedCount = 0;  // the table lines built so far: slots 1 to ListedCount

  int WindowStyle = 0;
  std::array<ColourRole, 6> Colours;
  const ColourRole& FormColour() const { return Colours[0]; }
  const ColourRole& LabelColour() const { return Colours[1]; }
  const ColourRole& ListColour() const { return Colours[2]; }
  const ColourRole& PromptColour() const { return Colours[4]; }

  int TableNumber = 0;
  TaxTableRecord CurrentRecord;
  // What the chosen table was when it was opened: the add line's table has no bytes on disk.
  bool AddingTable = false;
  std::array<std::uint8_t, kRecordBytes> TableAsRead{};
  ScreenBuffer screenBuffer{};
  // The screen as the empty form was last drawn, to put back what values' texts covered.
  std::optional<ScreenBuffer> EmptyForm;
  // Some value on the form is shown in a text not as wide as its field (running past it, or a
  // short one such as %NAN): cells around it may hold what an earlier text left.
  bool ValuesOutOfField = false;
  // A save is waiting for the file's lock (ESC gives it up), and whether the wait was said.
  bool SaveWaiting = false;
  bool WaitShown = false;
  // The file was replaced elsewhere and the list read again from the new one: the next list
  // screen says so.
  bool ListReread = false;

  // Sounds a tone cue, both of its numbers multiplied by SoundFactor.
  void sound(Tone cue);
  // The host path of a file in the data directory, found with the operator's spelling first;
  // directories that must be searched are read from listings where it is given.
  std::string hostPathOf(std::string_view fileName, DirectoryCache* listings = nullptr) const;
};

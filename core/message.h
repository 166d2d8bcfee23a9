// The one road by which the program tells the user something: a message box owned by the main
// dialog. Tests and the headless exporter replace the handler to read what would be shown.
#pragma once

#include <functional>
#include <string>

// Values as the Windows message box takes them, so the Windows handler passes them through.
enum : unsigned {
  WG_MB_OK = 0x0,
  WG_MB_YESNO = 0x4,
  WG_MB_ICONERROR = 0x10,
  WG_MB_ICONQUESTION = 0x20,
  WG_MB_ICONWARNING = 0x30,
  WG_MB_ICONINFORMATION = 0x40,
  WG_MB_DEFBUTTON2 = 0x100,
};
enum : int { WG_IDOK = 1, WG_IDCANCEL = 2, WG_IDYES = 6, WG_IDNO = 7 };

// The caption of every message but one.
inline constexpr const char* kMessageCaption = "Wayglean";

using MessageHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned type)>;

// Follows a message that says memory ran out: what the user can do. A 32-bit program runs out
// of its address space (2 GB) long before the machine runs out of memory.
inline constexpr const char* kMsgOutOfMemoryAdvice =
    sizeof(void*) == 4
        ? " This 32-bit Wayglean can use at most 2 GB; on 64-bit Windows, use the 64-bit Wayglean."
        : " Close other programs and try again.";

// Shows a message and gives the button the user chose.
int ShowMessage(const std::string& text, unsigned type,
                const std::string& caption = kMessageCaption);

// Installs the handler; gives the one it replaces. An empty handler shows nothing and answers OK.
MessageHandler SetMessageHandler(MessageHandler handler);

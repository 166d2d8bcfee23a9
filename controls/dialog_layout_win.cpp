/*
 * Places a dialog's controls from the dialog units stored in its template resource. Attach parses
 * the template, pairs its items with the live child windows and measures the dialog font at 96
 * DPI; LayOut then turns the stored units into pixels through Design for the DPI asked for. LayOut
 * does nothing until Attach has measured the font. The DPI and font handle kept in the object
 * describe the layout last applied, and the next LayOut compares against them to decide whether
 * fonts must change.
 */
#include "controls/dialog_layout.h"

#include <cstdint>

#include "controls/dpi_win.h"
#include "framework/app.h"

namespace {

// Reads an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items) field by
// field, never past its end.
class TemplateReader {
 public:
  TemplateReader(const BYTE* data, size_t size) : m_begin(data), m_at(data), m_end(data + size) {}

  // A read past the end makes this false for good and moves to the end, so later reads give 0; a
  // caller can read many fields and check once.
  bool Ok() const { return m_ok; }
  WORD Word() { return static_cast<WORD>(Take(2)); }
  short Short() { return static_cast<short>(Take(2)); }
  DWORD DWord() { return static_cast<DWORD>(Take(4)); }
  BYTE Byte() { return static_cast<BYTE>(Take(1)); }
  // A name or a resource number (sz_Or_Ord).
  void SkipNameOrNumber() {
    const WORD first = Word();
    // 0xFFFF announces a resource number in the next word, 0 means nothing follows, and any other
    // value is already the first character of a zero-terminated string.
    if (first == 0xFFFF) Word();
    else if (first != 0) SkipRestOfString();
  }
  void SkipString() {
    if (Word() != 0) SkipRestOfString();
  }
  void Skip(size_t bytes) {
    if (static_cast<size_t>(m_end - m_at) < bytes) {
      m_ok = false;
      m_at = m_end;
    } else {
      m_at += bytes;
    }
  }
  // Counted from the template's start: at offset 26 this skips 2 bytes, at offset 28 none.
  void AlignToDWord() { Skip((4 - (m_at - m_begin) % 4) % 4); }

 private:
  void SkipRestOfString() {
    while (m_ok && Word() != 0) {
    }
  }
  uint32_t Take(size_t bytes) {
    if (static_cast<size_t>(m_end - m_at) < bytes) {
      m_ok = false;
      m_at = m_end;
      return 0;
    }
    uint32_t value = 0;
    // Lowest byte first, as the template stores numbers: the bytes 34 12 give 0x1234.
    for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(m_at[i]) << (8 * i);
    m_at += bytes;
    return value;
  }

  const BYTE* m_begin;
  const BYTE* m_at;
  const BYTE* m_end;
  bool m_ok = true;
};

struct TemplateItem {
  int id;
  RECT dialogUnits;
};

bool SizesItself(HWND control) {
  char name[16] = {};
  ::GetClassNameA(control, name, sizeof name);
  if (lstrcmpiA(name, "Static") != 0) return false;
  const LONG style = ::GetWindowLongA(control, GWL_STYLE);
  // The static's kind is a number in the low style bits, not a set of flags, so it is masked out
  // and compared whole.
  const LONG kind = style & SS_TYPEMASK;
  return (kind == SS_BITMAP || kind == SS_ICON || kind == SS_ENHMETAFILE) &&
         !(style & (SS_REALSIZECONTROL | SS_CENTERIMAGE));
}

HFONT CreateDialogFont(LOGFONTA logFont, int pointSize, int dpi) {
  // A negative height asks for the character height without internal leading, which is what a
  // point size measures. 8 points give -11 at 96 DPI (10.67 rounded) and -16 at 144.
  logFont.lfHeight = -MulDivRound(pointSize, dpi, 72);
  return ::CreateFontIndirectA(&logFont);
}

// The dialog manager's measure of a font: the average width of the 52 letters, rounded, and
// the height of a line.
SIZE BaseUnits(HFONT font) {
  SIZE units{0, 0};
  const CClientDC screen;
  // Zero units make Attach fail before anything is moved.
  if (!screen) return units;
  HGDIOBJ old = ::SelectObject(screen, font);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  SIZE extent{0, 0};
  // Dividing by 26 and then halving with 1 added rounds the average over 52 letters: an extent of
  // 325 gives 12, then 13 / 2 = 6.
  if (::GetTextExtentPoint32A(screen, kLetters, 52, &extent))
    units = SIZE{(extent.cx / 26 + 1) / 2, extent.cy};
  ::SelectObject(screen, old);
  return units;
}

}  // namespace

bool CDialogLayout::Attach(HWND dialog, UINT templateId) {
  m_hDlg = dialog;
  m_items.clear();
  m_nDpi = WindowDpi(dialog);
  m_hFont = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));

  HINSTANCE instance = AfxGetResourceHandle();
  HRSRC found = ::FindResourceA(instance, MAKEINTRESOURCEA(templateId), RT_DIALOG);
  HGLOBAL loaded = found ? ::LoadResource(instance, found) : nullptr;
  const auto* data = static_cast<const BYTE*>(loaded ? ::LockResource(loaded) : nullptr);
  // The LOGFONT is kept because fonts for other DPIs are made from it with only the height
  // replaced.
  if (!data || !m_hFont || !::GetObjectA(m_hFont, sizeof m_logFont, &m_logFont)) return false;
  TemplateReader in(data, ::SizeofResource(instance, found));
  // An extended template opens with version 1 and the signature 0xFFFF.
  if (in.Word() != 1 || in.Word() != 0xFFFF) return false;
  in.DWord();  // help id
  in.DWord();  // extended style
  const DWORD style = in.DWord();
  const WORD count = in.Word();
  in.Skip(4);  // x, y
  m_clientUnits.cx = in.Short();
  m_clientUnits.cy = in.Short();
  in.SkipNameOrNumber();  // menu
  in.SkipNameOrNumber();  // class
  in.SkipString();        // caption
  // Without DS_SETFONT the template has no point size or face name, and the fields read next would
  // belong to the first item.
  if (!(style & DS_SETFONT)) return false;
  m_nPointSize = in.Word();
  in.Word();        // weight
  in.Byte();        // italic
  in.Byte();        // character set
  in.SkipString();  // face
  std::vector<TemplateItem> items;
  for (WORD i = 0; i < count && in.Ok(); ++i) {
    in.AlignToDWord();
    in.DWord();  // help id
    in.DWord();  // extended style
    in.DWord();  // style
    const short x = in.Short(), y = in.Short(), cx = in.Short(), cy = in.Short();
    const int id = static_cast<int>(in.DWord());
    in.SkipNameOrNumber();  // class
    in.SkipNameOrNumber();  // text
    // The word read here is the byte count of the data after it and does not include itself.
    in.Skip(in.Word());     // creation data
    items.push_back(TemplateItem{id, RECT{x, y, cx, cy}});
  }
  if (!in.Ok() || m_nPointSize <= 0) return false;

  // Each control takes the first item of its id not taken yet: controls without an id (-1)
  // are met in the order the template makes them.
  std::vector<bool> taken(items.size(), false);
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Both ids are cut to 16 bits, so an item id stored as 0xFFFF or as 0xFFFFFFFF matches a
    // control whose id is -1.
    const auto id = static_cast<int16_t>(::GetDlgCtrlID(child));
    for (size_t k = 0; k < items.size(); ++k) {
      if (taken[k] || static_cast<int16_t>(items[k].id) != id) continue;
      taken[k] = true;
      m_items.push_back(Item{child, items[k].dialogUnits, SizesItself(child)});
      break;
    }
  }

  // Measured on a font made for 96 DPI, since the dialog's own font may already be sized for
  // another DPI.
  m_baseUnits = BaseUnits(CFont(CreateDialogFont(m_logFont, m_nPointSize, kDesignDpi)));
  if (m_baseUnits.cx <= 0 || m_baseUnits.cy <= 0) return false;
  // Done only once nothing more can fail, so a dialog that could not be read stays with the dialog
  // manager.
  TakeOverDialogDpiChanges(dialog);
  LayOut(m_nDpi);
  return true;
}

RECT CDialogLayout::Design(const RECT& units, int dpi) const {
  // As the dialog manager maps dialog units at 96 DPI, then to the DPI.
  const int left = MulDivRound(units.left, m_baseUnits.cx, 4);
  const int top = MulDivRound(units.top, m_baseUnits.cy, 8);
  const int width = MulDivRound(units.right, m_baseUnits.cx, 4);
  const int height = MulDivRound(units.bottom, m_baseUnits.cy, 8);
  // Rounding to 96-DPI pixels first keeps other DPIs in proportion to that layout: 7 units at a
  // base width of 6 give 10.5, so 11, then 17 at 144 DPI. Width is scaled apart from position, so
  // controls of equal width stay equal wherever they stand.
  const int x = ScaleForDpi(left, dpi), y = ScaleForDpi(top, dpi);
  return RECT{x, y, x + ScaleForDpi(width, dpi), y + ScaleForDpi(height, dpi)};
}

bool CDialogLayout::DesignRect(HWND control, int dpi, RECT* rect) const {
  for (const Item& item : m_items) {
    if (item.window != control) continue;
    *rect = Design(item.dialogUnits, dpi);
    return true;
  }
  return false;
}

SIZE CDialogLayout::DesignClientSize(int dpi) const {
  const RECT design = Design(RECT{0, 0, m_clientUnits.cx, m_clientUnits.cy}, dpi);
  return SIZE{design.right, design.bottom};
}

void CDialogLayout::LayOut(int dpi, const RECT* window) {
  if (!m_hDlg || m_baseUnits.cx <= 0) return;
  // At 96 DPI the dialog manager's layout is the design itself.
  if (dpi == m_nDpi && dpi == kDesignDpi && !window) return;

  if (window) {
    ::SetWindowPos(m_hDlg, nullptr, window->left, window->top, window->right - window->left,
                   window->bottom - window->top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    RECT outer{}, client{};
    ::GetWindowRect(m_hDlg, &outer);
    ::GetClientRect(m_hDlg, &client);
    // The frame is the outer size less the client size and is added to the design: an outer width
    // of 416 around a client width of 400 adds 16.
    const SIZE size = DesignClientSize(dpi);
    ::SetWindowPos(m_hDlg, nullptr, 0, 0, size.cx + (outer.right - outer.left) - client.right,
                   size.cy + (outer.bottom - outer.top) - client.bottom,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }

  if (dpi != m_nDpi) {
    HFONT font = CreateDialogFont(m_logFont, m_nPointSize, dpi);
    for (const Item& item : m_items) {
      if (reinterpret_cast<HFONT>(::SendMessageA(item.window, WM_GETFONT, 0, 0)) == m_hFont)
        ::SendMessageA(item.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    m_font.Attach(font);
    // Changed only after the loop, which recognises the dialog's font by the old handle.
    m_hFont = font;
  }

  for (const Item& item : m_items) {
    const RECT r = Design(item.dialogUnits, dpi);
    ::SetWindowPos(item.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | (item.sizesItself ? SWP_NOSIZE : 0));
  }
  m_nDpi = dpi;
  ::InvalidateRect(m_hDlg, nullptr, TRUE);
}

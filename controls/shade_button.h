// The shaded push button: owner-drawn, with the shaded picture on its face, a raised border,
// a one-line caption, state icons, pointer tracking and its own tooltip. It still sends
// BN_CLICKED and obeys EnableWindow and ShowWindow like any button. The control paints itself,
// so it needs nothing from its parent's WM_DRAWITEM.
#pragma once

#include <windows.h>

#include <string>

#include "controls/shade_button_layout.h"
#include "controls/shade_dib.h"
#include "framework/controls.h"
#include "framework/gdi.h"

class CxShadeButton : public CButton {
 public:
  CxShadeButton();

  // The caption font from a LOGFONT with this face name (at most 31 characters), height,
  // weight, italic and underline flags, every other field 0. Without it the caption uses
  // DEFAULT_GUI_FONT.
  void SetFaceFont(const char* faceName, int height, int weight, bool italic, bool underline);

  // The tooltip over the whole button, at most 300 pixels wide. `checkedText` replaces `text`
  // while the button is checked, when it is not empty.
  void SetTipTexts(const std::string& text, const std::string& checkedText);

  // The face pictures at the button's current size: normal (the dialogs' shaded picture),
  // disabled (a copy of it), hover (the normal one tinted 20 percent further toward the
  // highlight colour); pressed is the hover face one pixel right and down.
  void ApplyShade();

  // Icons of the program's resources, each at its own size. A hover icon of 0, or one that
  // fails to load, falls back to the normal one; without a disabled icon the normal one is
  // drawn greyed. Pressed uses the normal icon. `alignment` is BS_LEFT (icon 4 + leftOffset
  // pixels from the left edge, caption centred to its right), BS_RIGHT (the mirror image) or
  // BS_CENTER (icon centred, caption below it; leftOffset unused).
  void SetStateIcons(UINT normalId, UINT alignment, UINT disabledId, UINT hoverId, int leftOffset);

  // The button at another DPI: every size above is given for 96 DPI and drawn times DPI / 96
  // (caption font, icons, margins, the focus dots, the tip's width); the faces are built
  // anew at the button's size then. A button starts at its window's DPI.
  void SetDpi(int dpi);
  int GetDpi() const { return m_nDpi; }

  COLORREF m_crText;       // caption colour
  COLORREF m_crHoverText;  // caption colour while the pointer is over the button

  // What the button shows now, for the dialog's tests.
  bool IsHovering() const { return m_bHover; }
  // The dialog's default button (Enter clicks it), drawn with a dark frame.
  bool IsDefault() const { return m_bDefault; }
  bool IsShaded() const { return m_bShaded; }
  const CShadeDib& NormalFace() const { return m_dibNormal; }
  const CShadeDib& DisabledFace() const { return m_dibDisabled; }
  const CShadeDib& HoverFace() const { return m_dibHover; }
  HFONT FaceFont() const { return m_font; }
  HWND ToolTipWindow() const { return m_toolTip.m_hWnd; }
  std::string CurrentTipText() const { return TipTextForState(); }
  HICON NormalIcon() const { return m_icons[kNormal].handle; }
  HICON DisabledIcon() const { return m_icons[kDisabled].handle; }
  HICON HoverIcon() const { return m_icons[kHover].handle; }
  // The caption's box for the current state, in client coordinates.
  RECT CaptionRect() const;
  // Where the icon for the current state is drawn (empty without icons).
  RECT IconRect() const;

 protected:
  void PreSubclassWindow() override;

 private:
  enum IconKind { kNormal, kDisabled, kHover, kIconKinds };
  struct Icon {
    CIcon handle;
    SIZE size{0, 0};
  };
  enum class Look { Normal, Hover, Pressed, Disabled };

  Look CurrentLook() const;
  void Paint(HDC target);
  void DrawFace(HDC dc, const RECT& rc, Look look, int pressShift);
  void DrawIcon(HDC dc, Look look, const ButtonRect& at);
  void DrawCaption(HDC dc, Look look, const ButtonRect& at);
  void DrawFocus(HDC dc, const RECT& rc);
  ShadeButtonParts Parts(Look look) const;
  const Icon* IconFor(Look look, bool* greyed) const;
  SIZE CaptionSize(const std::string& caption) const;
  HFONT CaptionFont() const;
  int Scaled(int size) const;
  void LoadIcons();
  void MakeFonts();
  std::string TipTextForState() const;
  void UpdateTip();
  // The standard button's processing of the message now, then a repaint: the standard button
  // would repaint itself after it, and as it is owner-drawn that repaint draws nothing.
  LRESULT RepaintAfterDefault();
  void OnMouseMove(POINT at);
  void OnMouseLeave();
  UINT OnGetDlgCode();
  void OnSetStyle(UINT style, BOOL redraw);

  UINT m_nTextAlign = BS_CENTER;  // BS_LEFT, BS_RIGHT or BS_CENTER from the resource style
  bool m_bDefault = false;
  int m_nDpi = 96;
  bool m_bFaceFont = false;
  LOGFONTA m_faceFont{};  // as given, for 96 DPI
  CFont m_font;
  CFont m_fontDefault;  // the system's GUI font at this DPI, where that differs from the system's
  CToolTipCtrl m_toolTip;
  std::string m_strTip;
  std::string m_strTipChecked;
  std::string m_strTipShown;
  CShadeDib m_dibNormal;
  CShadeDib m_dibDisabled;
  CShadeDib m_dibHover;
  bool m_bShaded = false;
  Icon m_icons[kIconKinds];
  UINT m_nIconIds[kIconKinds] = {};
  UINT m_nIconAlign = BS_CENTER;
  int m_nIconOffset = 0;
  bool m_bHover = false;
  int m_nCheck = BST_UNCHECKED;
};

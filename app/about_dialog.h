// The About box: name and version, licence, author and contact, the maker's web address as a
// link to the product's page, and the legal notice, over the dialogs' shaded background.
// Each opening is a new object on the stack, run with DoModal.
#pragma once

#include "controls/dialog_layout.h"
#include "controls/hyperlink.h"
#include "controls/shade_dib.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/gdi.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();

  // The texts drawn straight on the shaded background.
  static bool IsTransparentText(int controlId);

  CShadeDib m_background;  // rebuilt at every paint
  CFont m_fontVersion;
  CStaticHyperLink m_linkWebsite;
  CStatic m_staticVersion;

  // The display: the DPI the box's sizes are made for, its layout, and its picture drawn for
  // that DPI (at 96 DPI the picture keeps the template's).
  int m_nDpi = 96;
  CDialogLayout m_layout;
  CBitmap m_bmpPicture;
  HWND PictureWindow() const;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

 private:
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT ctlColor);
  void OnPaint();
  void MakeVersionFont();
  void LoadPicture();
  void OnDpiChanged(int dpi, const RECT* suggested);
};

// Identifiers of the controls' test dialog.
#pragma once

#define IDD_CONTROLS_TEST 900
#define IDC_TEST_URL_LINK 901
#define IDC_TEST_NOTIFY_LINK 902
#define IDC_TEST_SHOW_BUTTON 903
#define IDC_TEST_LEFT_BUTTON 904
#define IDC_TEST_ICON_BUTTON 905
#define IDC_TEST_PLAIN_BUTTON 906

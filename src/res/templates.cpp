// The dialog templates: controls, texts, ids and positions in dialog units
// (x, y, width, height). The order of the controls is the tab order.
#include "res/templates.h"

#include <iterator>

#include "platform/dialog.h"
#include "platform/types.h"
#include "res/resources.h"

namespace {

using plat::BS_LEFTTEXT;
using plat::ControlKind;
using plat::ControlTemplate;
using plat::ES_PASSWORD;
using plat::IDCANCEL;
using plat::IDOK;

// Builds the four dialog descriptions as constants and hands them to the platform in one call. An
// array lists the controls of one dialog, dialog() joins it with a name, a size and the shared
// caption, and the result becomes an entry of templates. A new dialog needs both an array and an
// entry there, since only that table is handed over.
constexpr const char* caption = "Orvale ScreenSaver";

// Id -1 marks controls that are not addressed by id. The lowest button ends at 60 + 14 = 74,
// inside the height of 80 given in templates.
constexpr ControlTemplate setup_controls[] = {
    {ControlKind::icon, -1, "App_Icon", 10, 10, 20, 20, 0},
    {ControlKind::static_text, -1, "Orvale", 42, 10, 94, 10, 0},
    {ControlKind::static_text, -1, "A kaleidoscope of", 42, 26, 94, 10, 0},
    {ControlKind::static_text, -1, "coloured lines.", 42, 36, 94, 10, 0},
    {ControlKind::default_button, IDOK, "&OK", 142, 6, 50, 14, 0},
    {ControlKind::push_button, ctl::options, "O&ptions...", 142, 24, 50, 14, 0},
    {ControlKind::push_button, ctl::uninstall, "&Uninstall...", 142, 42, 50, 14, 0},
    {ControlKind::push_button, IDCANCEL, "&Cancel", 142, 60, 50, 14, 0},
};

// The access keys must differ within a dialog: S belongs to Save, so Stay on Top takes its y.
constexpr ControlTemplate options_controls[] = {
    {ControlKind::default_button, IDOK, "&Save", 120, 4, 46, 14, 0},
    {ControlKind::check_box, ctl::hide_mouse, "Hide &Mouse Cursor:", 10, 2, 100, 12, BS_LEFTTEXT},
    {ControlKind::check_box, ctl::ignore_mouse, "Ignore Mouse for &Wake-up:", 10, 14, 100, 12, BS_LEFTTEXT},
    {ControlKind::check_box, ctl::stay_on_top, "Sta&y on Top", 10, 26, 100, 12, BS_LEFTTEXT},
    {ControlKind::push_button, ctl::password, "&Password...", 120, 24, 46, 14, 0},
    {ControlKind::push_button, IDCANCEL, "&Cancel", 120, 44, 46, 14, 0},
};

// The label must stay directly before the edit field: a static control takes no focus, so its
// access key moves on to the next control.
constexpr ControlTemplate password_controls[] = {
    {ControlKind::icon, -1, "App_Icon", 8, 8, 20, 20, 0},
    {ControlKind::static_text, -1, "&Password:", 40, 8, 80, 10, 0},
    {ControlKind::edit, ctl::entry, "", 40, 20, 90, 13, ES_PASSWORD},
    {ControlKind::default_button, IDOK, "&OK", 140, 6, 42, 14, 0},
    {ControlKind::push_button, IDCANCEL, "&Cancel", 140, 24, 42, 14, 0},
};

// The labels carry ids here, so code can address them along with their fields. Ids need to be
// unique only within one dialog: 128 is also the uninstall button of SETUP.
constexpr ControlTemplate setup_password_controls[] = {
    {ControlKind::check_box, ctl::is_protected, "&Password Protected", 12, 6, 78, 10, BS_LEFTTEXT},
    {ControlKind::static_text, ctl::old_label, "O&ld Password:", 12, 26, 80, 14, 0},
    {ControlKind::edit, ctl::old_field, "", 92, 26, 80, 14, ES_PASSWORD},
    {ControlKind::static_text, ctl::new_label, "&New Password:", 12, 46, 80, 14, 0},
    {ControlKind::edit, ctl::new_field, "", 92, 44, 80, 14, ES_PASSWORD},
    {ControlKind::static_text, ctl::retype_label, "&Retype New Password:", 12, 66, 80, 14, 0},
    {ControlKind::edit, ctl::retype_field, "", 92, 62, 80, 14, ES_PASSWORD},
    {ControlKind::default_button, IDOK, "&OK", 14, 86, 40, 14, 0},
    {ControlKind::push_button, IDCANCEL, "&Cancel", 90, 86, 40, 14, 0},
};

// N is deduced from the array, so the count follows when a control is added or removed;
// password_controls gives 5.
template <std::size_t N>
constexpr plat::DialogTemplate dialog(const char* name, int cx, int cy, std::uint32_t style,
                                      const ControlTemplate (&controls)[N]) {
  return plat::DialogTemplate{name, caption, cx, cy, style, controls, N};
}

constexpr plat::DialogTemplate templates[] = {
    dialog(setup_template, 200, 80, plat::WS_SYSMENU, setup_controls),
    dialog(options_template, 178, 122, plat::WS_SYSMENU, options_controls),
    dialog(password_template, 190, 44, plat::WS_SYSMENU, password_controls),
    dialog(setup_password_template, 190, 142, plat::WS_SYSMENU, setup_password_controls),
};

}  // namespace

// The table and the arrays it draws on have static storage, so they outlive this call.
void install_dialog_templates() { plat::install_dialog_resources(templates, std::size(templates)); }

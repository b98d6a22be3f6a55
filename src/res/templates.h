// The dialog templates of the program.
#pragma once

void install_dialog_templates();

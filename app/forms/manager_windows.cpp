// Creation of the nine windows and the start-up load.
#include "app/forms/manager_windows.h"

#include "app/console/services/player_tables.h"
#include "app/forms/auto_messages_window.h"
#include "app/forms/ban_config_window.h"
#include "app/forms/log_viewer_window.h"
#include "app/forms/main_window.h"
#include "app/forms/manager_config_window.h"
#include "app/forms/map_rotation_window.h"
#include "app/forms/messages_window.h"
#include "app/forms/player_stats_window.h"
#include "app/forms/server_config_window.h"
#include "app/forms/saved_configurations.h"
#include "app/forms/server_map_commands.h"
#include "config/maps/map_rotation.h"
#include "config/record/config_record.h"
#include "host/gui/file_open_edit.h"
#include "platform/files.h"
#include "platform/process_random.h"

namespace app::forms {

// Builds the windows, joins them through borrowed pointers and undoes the risky links before they
// are destroyed. The main window comes first because TForm6 needs its DataSource2 and the map
// commands need its supervision. Its selector is restored early, so that LoadSelectedConfig, run
// once everything is connected, finds the chosen path. TForm3, TForm8 and the saved configurations
// share one process-wide record, through which loaded settings and edits pass between them.
ManagerWindows::ManagerWindows(const std::string& base_directory, const SupervisorServices& services) {
  form1_ = std::make_unique<TForm1>(base_directory, services);
  form1_->RestoreSelection(platform::JoinPath(base_directory, "startup.xml"));
  form2_ = std::make_unique<TForm2>();
  form3_ = std::make_unique<TForm3>(config::TheConfigRecord());
  form4_ = std::make_unique<TForm4>(base_directory);
  form5_ = std::make_unique<TForm5>();
  form6_ = std::make_unique<TForm6>(services.tables, form1_->DataSource2.get());
  form3_->AttachReport(&form6_->frxReport1);
  form7_ = std::make_unique<TForm7>();
  form8_ = std::make_unique<TForm8>(config::TheConfigRecord());
  form9_ = std::make_unique<TForm9>();
  DialogWindows dialogs;
  dialogs.form2 = form2_.get();
  dialogs.form3 = form3_.get();
  dialogs.form4 = form4_.get();
  dialogs.form5 = form5_.get();
  dialogs.form6 = form6_.get();
  dialogs.form7 = form7_.get();
  form1_->AttachDialogs(dialogs);

  map_commands_ = std::make_unique<ServerMapCommands>(form1_->Supervision());
  configurations_ = std::make_unique<SavedConfigurations>(
      ConfigDialogs{*form2_, *form5_, *form9_, *form8_}, *form1_, *form3_, config::TheConfigRecord(),
      config::TheMapRotation(), *map_commands_, platform::ProcessRandom(), base_directory);
  form2_->AttachConfigurations(configurations_.get(), form8_.get());
  form5_->AttachAutoMessages(form9_.get());
  configurations_->LoadSelectedConfig();
  // A configuration chosen in the selector's own dialog is the one the
  // server will read: the manager runs with its settings too.
  form1_->LMDLabeledFileOpenEdit1->OnDialogChange = [this] { configurations_->LoadConfigChosenInSelector(); };
}

void ManagerWindows::NextRandomMap() { configurations_->NextRandomMap(); }

ManagerWindows::~ManagerWindows() {
  // The handler uses configurations_, which is declared last and therefore destroyed first, while
  // the selector lives on in form1_ until the end.
  form1_->LMDLabeledFileOpenEdit1->OnDialogChange = nullptr;
  // The main window's timers must not read the dialogs while they go away.
  form1_->AttachDialogs(DialogWindows{});
  // form2_ outlives both objects it points to here, because members are destroyed in reverse order
  // of declaration.
  form2_->AttachConfigurations(nullptr, nullptr);
  // The report is a member of form6_, which is destroyed before form3_.
  form3_->AttachReport(nullptr);
}

}  // namespace app::forms

#pragma once
// Removing one of the user's own cleaning modules: its folder in the user module folder
// goes to the Recycle Bin and the catalogue is loaded anew. Built-in modules live
// elsewhere and can never be reached from here.
#include <string_view>

#include "cleanup/removal.h"
#include "core/result.h"
#include "modules/catalogue_host.h"
#include "modules/manifest_list.h"

namespace corvantix::cleanup {

// The folder is the one saving gave the id (sanitize_module_id). An id that names no
// folder ("", or only characters that saving turns into dashes at the ends) would name
// the user module folder itself and is refused with "invalid module id". A missing
// folder is no error; a failed removal answers its result's error ("delete failed" when
// it has none) and leaves the catalogue as it was.
Status delete_user_module(ManifestList& manifests, const RemovalPorts& ports,
                          const CatalogueHost& host, std::string_view module_id);

}  // namespace corvantix::cleanup

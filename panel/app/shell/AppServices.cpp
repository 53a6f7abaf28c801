/*
 * Keeps the installed application services, falling back to a do-nothing object for null.
 */
#include "shell/AppServices.h"

namespace {

CNullAppServices g_none;
IAppServices* g_services = &g_none;

}  // namespace

void InstallAppServices(IAppServices* services) { g_services = services != nullptr ? services : &g_none; }

IAppServices& AppServices() { return *g_services; }

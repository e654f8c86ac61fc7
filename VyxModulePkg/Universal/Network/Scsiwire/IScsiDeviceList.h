// The list of controllers the driver has seen, kept so that the settings of a controller that is gone (its
// session and CHAP variables, secrets and all) are deleted rather than left behind.
#pragma once

// Compares the stored list with the controllers there are now, deletes the variables of those gone and
// stores the new list.
VOID IscsiRefreshDeviceList();

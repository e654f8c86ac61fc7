// The iSCSI boot firmware table of the sessions that logged in, published through the ACPI table protocol.
#pragma once

// Takes away the table published before and publishes one of the sessions there are now (none without a
// session, the ACPI table protocol or an ACPI root table). Failures leave no table and are only reported.
VOID IscsiPublishIbft();

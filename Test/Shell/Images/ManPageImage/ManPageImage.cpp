// Carries two man pages as HII strings: another program's first, then its own (named "pager"), so that the
// search must pass over a page that does not match.
#include <Uefi.h>
#include <Library/HiiPackageBuilder.h>

EFI_STATUS EFIAPI ManPageImageEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr EFI_GUID kManPageImagePackageListGuid = {
    0x5be3b1a4, 0x7f0e, 0x4d2a, {0x9c, 0x61, 0x0e, 0x3f, 0x52, 0x88, 0xa1, 0x47}};

constexpr HiiBuild::StringEntry kEnglish[] = {
    {1, u".TH someone 0 \"another program\"\r\n.SH NAME\r\nNot this page.\r\n"},
    {2,
     u".TH pager 0 \"pages text\"\r\n.SH NAME\r\nShows text a page at a time.\r\n"
     u".SH SYNOPSIS\r\npager file\r\n.SH EXAMPLES\r\npager fs0:\\readme.txt\r\n"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", 1, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

[[gnu::used, gnu::section(".vyx.hii")]] constinit const auto gManPagePackageList =
    HiiBuild::PackageList<kManPageImagePackageListGuid, kStrings>();

EFI_STATUS EFIAPI ManPageImageEntry(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return EFI_SUCCESS;
}

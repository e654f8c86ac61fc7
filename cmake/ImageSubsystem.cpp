// The image's subsystem (10 application, 11 boot-service driver), read by hostfw from this section as
// firmware reads it from the PE32+ optional header.
[[gnu::used, gnu::section(".vyx.subsystem")]] constinit const unsigned short VyxImageSubsystem = VYX_IMAGE_SUBSYSTEM;

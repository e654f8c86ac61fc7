/*
 * Holds the English text of the two network commands, help pages and message formats alike, and
 * packs it into HII string packages at compile time. The entries pair a string id with its text;
 * the table adds the language to them, the package builder turns the table into bytes, and one
 * function hands out a pointer to those bytes. The commands then print by id, so a format here and
 * the arguments at its call have to be changed together.
 */
#include <Library/HiiPackageBuilder.h>

#include "Network1Commands.h"

namespace {

// The help page of ifconfig in the shell's manual format: the .TH line carries the command's name
// and a one-line summary, and a .SH line opens each section. The adjacent literals join into one
// string with nothing put between them, so every piece has to bring its own \r\n or two lines of
// the page run together. The page reaches the shell through STR_GET_HELP_IFCONFIG, the id that the
// command table names.
constexpr CONST CHAR16 kHelpIfconfig[] =
    u".TH ifconfig 0 \"Modifies the default IP address of the UEFI IPv4 Network Stack.\"\r\n"
    u".SH NAME\r\n"
    u"Modifies the default IP address of the UEFI IPv4 Network Stack.\r\n"
    u".SH SYNOPSIS\r\n"
    u"IFCONFIG [-b] [-l [Name]] | [-r [Name]] | [-s Name dhcp | static IP SUBNETMASK GATEWAY | dns IP ...]\r\n"
    u".SH OPTIONS\r\n"
    u"  -b         - Displays one screen of output at a time.\r\n"
    u"  -l         - Lists the configuration of the interfaces, or of the one named.\r\n"
    u"  -r         - Renews the address of the interfaces by DHCP, or of the one named.\r\n"
    u"  -s         - Sets the configuration of the interface named:\r\n"
    u"               dhcp: the address comes from a DHCP server;\r\n"
    u"               static IP SUBNETMASK GATEWAY: a fixed address;\r\n"
    u"               dns IP ...: the DNS servers (under the static policy).\r\n"
    u"  Name       - The interface's name, such as eth0.\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. Settings are kept in the interface's non-volatile configuration.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To list the configuration of every interface:\r\n"
    u"    Shell> ifconfig -l\r\n"
    u"  * To use DHCP on eth0:\r\n"
    u"    Shell> ifconfig -s eth0 dhcp\r\n"
    u"  * To give eth0 a static address:\r\n"
    u"    Shell> ifconfig -s eth0 static 192.168.0.5 255.255.255.0 192.168.0.1\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             The action was completed as requested.\r\n"
    u"  SHELL_INVALID_PARAMETER   One of the passed-in parameters was incorrectly formatted or its value\r\n"
    u"                            was out of bounds.\r\n"
    u"  SHELL_ACCESS_DENIED       The configuration could not be changed.\r\n"
    u"  SHELL_NOT_FOUND           No IPv4 interface exists.\r\n";

// The limits and defaults quoted here repeat numbers that Ping.cpp enforces, and nothing ties the
// two together: 1 to 10000 with default 10 and 16 to 32768 with default 16 come from RunPing, the
// 5 seconds from kRequestLife, the one-second pace from the period of the send timer. Change them
// in both places. The flags -_s and -_ip6 are accepted by the command but not listed on this page.
constexpr CONST CHAR16 kHelpPing[] =
    u".TH ping 0 \"Ping the target host with an IPv4 stack.\"\r\n"
    u".SH NAME\r\n"
    u"Ping the target host with an IPv4 stack.\r\n"
    u".SH SYNOPSIS\r\n"
    u"PING [-n count] [-l size] [-s SourceIp] TargetIp\r\n"
    u".SH OPTIONS\r\n"
    u"  -n       - Number of echo requests to send (1 to 10000, default 10).\r\n"
    u"  -l       - Size of each request's ICMP message in bytes (16 to 32768, default 16).\r\n"
    u"  -s       - The source address: the interface that owns it sends the requests.\r\n"
    u"  TargetIp - The IPv4 address of the host to ping.\r\n"
    u".SH DESCRIPTION\r\n"
    u"NOTES:\r\n"
    u"  1. One request is sent every second; a request unanswered after 5 seconds has timed out.\r\n"
    u"  2. Times are ranges: the timer that measures them ticks every millisecond.\r\n"
    u".SH EXAMPLES\r\n"
    u"EXAMPLES:\r\n"
    u"  * To ping 192.168.0.1 five times with 3000-byte requests:\r\n"
    u"    Shell> ping -n 5 -l 3000 192.168.0.1\r\n"
    u".SH RETURNVALUES\r\n"
    u"RETURN VALUES:\r\n"
    u"  SHELL_SUCCESS             The run took place, whatever its replies.\r\n"
    u"  SHELL_INVALID_PARAMETER   One of the passed-in parameters was incorrectly formatted or its value\r\n"
    u"                            was out of bounds.\r\n"
    u"  SHELL_ACCESS_DENIED       No configured interface could send the requests.\r\n";

// The placeholders take their arguments by position, so their order and types are a contract with
// the callers. STR_PING_STAT, for one, takes sent, received, loss and time: 10, 9, 10 and 27 print
// "10 packets transmitted, 9 received, 10% packet loss, time 27ms", where %% yields the percent
// sign itself. %r prints an EFI_STATUS as text, while %H and %N switch highlighting on and back to
// normal, so a text that opens with %H should close with %N.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_NETWORK1_LANGUAGE_NAME, u"English"},
    {STR_GEN_INVALID_ARGUMENT, u"%H%s%N: Invalid argument - '%H%s%N'\r\n"},
    {STR_GEN_PARAM_CONFLICT, u"%H%s%N: Parameters conflict.\r\n"},
    {STR_GEN_OUT_OF_MEM, u"%H%s%N: Memory allocation was not successful.\r\n"},
    {STR_GEN_ACCESS_DENIED, u"%H%s%N: Access denied.\r\n"},
    {STR_IFCONFIG_UNSUPPORTED_OPTION, u"The option '%H%s%N' is unsupported now.\r\n"},
    {STR_IFCONFIG_LACK_OPTION, u"Flags lack. Please type 'ifConfig -?' for help info.\r\n"},
    {STR_IFCONFIG_LACK_INTERFACE, u"Lack interface name.\r\n"},
    {STR_IFCONFIG_LACK_COMMAND, u"Lack interface config option.\r\n"},
    {STR_IFCONFIG_INTERFACE_NOT_FOUND, u"Invalid interface name.\r\n"},
    {STR_IFCONFIG_BREAK, u"\r\n-----------------------------------------------------------------\r\n"},
    {STR_IFCONFIG_INFO_IF_NAME, u"\r\n%Hname         : %s%N\r\n"},
    {STR_IFCONFIG_INFO_MEDIA_STATE, u"%HMedia State  : %s%N\r\n"},
    {STR_IFCONFIG_INFO_POLICY_DHCP, u"%Hpolicy       : dhcp%N\r\n"},
    {STR_IFCONFIG_INFO_POLICY_MAN, u"%Hpolicy       : static%N\r\n"},
    {STR_IFCONFIG_INFO_MAC_ADDR_HEAD, u"%Hmac addr     : %N"},
    {STR_IFCONFIG_INFO_MAC_ADDR_BODY, u"%02x"},
    {STR_IFCONFIG_INFO_NEWLINE, u"\r\n"},
    {STR_IFCONFIG_INFO_IP_ADDR_HEAD, u"\r\n%Hipv4 address : %N"},
    {STR_IFCONFIG_INFO_IP_ADDR_BODY, u"%d.%d.%d.%d\r\n"},
    {STR_IFCONFIG_INFO_SUBNET_MASK_HEAD, u"\r\n%Hsubnet mask  : %N"},
    {STR_IFCONFIG_INFO_GATEWAY_HEAD, u"\r\n%Hdefault gateway: %N"},
    {STR_IFCONFIG_INFO_ROUTES_SIZE, u"\r\n%H  Routes (%d entries):\r\n"},
    {STR_IFCONFIG_INFO_ROUTES_ENTRY_INDEX, u"%H    Entry[%d]\r\n"},
    {STR_IFCONFIG_INFO_ROUTES_ENTRY, u"%12s: %N%d.%d.%d.%d\r\n"},
    {STR_IFCONFIG_INFO_DNS_ADDR_HEAD, u"\r\n%HDNS server   : %N\r\n"},
    {STR_IFCONFIG_INFO_DNS_ADDR_BODY, u"%8d.%d.%d.%d\r\n"},
    {STR_IFCONFIG_UNKNOWN_COMMAND, u"Unknown commands. Bad command %H%s%N is skipped.\r\n"},
    {STR_IFCONFIG_DUPLICATE_COMMAND, u"Duplicate commands. Bad command %H%s%N is skipped.\r\n"},
    {STR_IFCONFIG_CONFLICT_COMMAND, u"Conflict commands. Bad command %H%s%N is skipped.\r\n"},
    {STR_IFCONFIG_INVALID_IPADDRESS, u"Invalid ipv4 address: '%H%s%N'\r\n"},
    {STR_IFCONFIG_INVALID_GATEWAY, u"Invalid gateway address: '%H%s%N'\r\n"},
    {STR_IFCONFIG_SET_ADDR_FAILED, u"Failed to set address.\r\n"},
    {STR_GEN_TOO_FEW, u"%H%s%N: Too few arguments.\r\n"},
    {STR_GEN_TOO_MANY, u"%H%s%N: Too many arguments.\r\n"},
    {STR_PING_REQUIRE_SOURCE, u"%Ping: Require source interface option\r\n"},
    {STR_PING_NO_INTERFACE, u"%H%s%N: No configured interfaces were found.\r\n"},
    {STR_PING_GETDATA, u"GetData %r\r\n"},
    {STR_PING_CONFIG, u"Config %r\r\n"},
    {STR_PING_START, u"Ping %s %d data bytes.\r\n"},
    {STR_PING_RECEIVE, u"Receive %r\r\n"},
    {STR_PING_NOSOURCE_INDOMAIN, u"There are no sources in %s's multicast domain.\r\n"},
    {STR_PING_NOROUTE_FOUND, u"There is no route to the destination '%B%s%N' from the source '%B%s%N' was found.\r\n"},
    {STR_PING_NETWORK_ERROR, u"%H%s%N: Network function failed with %r\r\n"},
    {STR_PING_SEND_REQUEST, u"Echo request sequence %d did not complete successfully.\r\n"},
    {STR_PING_TIMEOUT, u"Echo request sequence %d timeout.\r\n"},
    {STR_PING_REPLY_INFO, u"%d bytes from %s : icmp_seq=%d ttl=%d time%d~%dms\r\n"},
    {STR_PING_STAT, u"\r\n%d packets transmitted, %d received, %d%% packet loss, time %dms\r\n"},
    {STR_PING_RTT, u"\r\nRtt(round trip time) min=%d~%dms max=%d~%dms avg=%d~%dms\r\n"},
    {STR_GET_HELP_PING, kHelpPing},
    {STR_GET_HELP_IFCONFIG, kHelpIfconfig},
};
// Names the language twice: as the code en-US and as the id of the string that holds its readable
// name, which therefore has to be among the entries.
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_NETWORK1_LANGUAGE_NAME, kEnglish};
// The table is a template argument, so it must be a constant with static storage; the packages are
// then built by the compiler and cost no work at boot.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

}  // namespace

// The pointer stays valid for as long as the image is loaded, because the bytes belong to a static
// constant; callers must not free or change them.
CONST UINT8 *Network1StringPackages() {
  return kStrings.Bytes;
}

// Serial terminals are the serial ports whose path ends in a 16550 UART (its ACPI node, then its UART node),
// ordered by the UART's UID. Their line settings live in that UART node and, once a terminal is a console,
// in the console variable's instance: the port's path, a flow-control node when hardware flow control is on,
// and the node of the terminal type.
#include "ConsoleOptions.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/SerialIo.h>

namespace {

// Indexed by console kind: 0 is ConIn, 1 is ConOut, 2 is ErrOut. kDeviceNames, the rows of
// ConsoleCheck and ReadOrder in ReadConsoleMenus rely on the same order.
constexpr const CHAR16 *kConsoleNames[CONSOLE_KINDS] = {u"ConIn", u"ConOut", u"ErrOut"};
constexpr const CHAR16 *kDeviceNames[CONSOLE_KINDS] = {u"ConInDev", u"ConOutDev", u"ErrOutDev"};
constexpr UINT32 VariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr EFI_GUID kTtyTermGuid = {0x7d916d80, 0x5bb1, 0x458c, {0xa4, 0x8f, 0xe2, 0x5f, 0xdd, 0x51, 0xef, 0x94}};
// A terminal's Type and the record's TerminalType hold a position in this list, so its order must
// match kTypeTexts: index 1 is both gEfiVT100Guid and VT_100.
const EFI_GUID *const kTerminalTypes[] = {&gEfiPcAnsiGuid, &gEfiVT100Guid, &gEfiVT100PlusGuid, &gEfiVTUTF8Guid,
                                          &kTtyTermGuid};
constexpr UINT32 UartFlowControlHardware = 1;

// The record's attribute arrays, in its order.
enum Attribute : UINTN { BaudRate, DataBits, StopBits, Parity, TerminalType, FlowControl, AttributeCount };
// Paired with kBaudTexts by position, and the record stores that position, not the rate: 4 means
// 9600. A rate added to one list has to go into the other at the same place.
constexpr UINT64 kBaudRates[] = {115200, 57600, 38400, 19200, 9600, 7200, 4800, 3600, 2400, 2000,
                                 1800,   1200,  600,   300,   150,  134,  110,  75,   50};
constexpr const CHAR16 *kBaudTexts[] = {u"115200", u"57600", u"38400", u"19200", u"9600", u"7200", u"4800",
                                        u"3600",   u"2400",  u"2000",  u"1800",  u"1200", u"600",  u"300",
                                        u"150",    u"134",   u"110",   u"75",    u"50"};
constexpr const CHAR16 *kDataTexts[] = {u"5", u"6", u"7", u"8"};
// Position plus 1 is the UEFI stop bits value, since 0 there stands for the device's default. The
// parity texts below follow the same rule.
constexpr const CHAR16 *kStopTexts[] = {u"One", u"One And A Half", u"Two"};
constexpr const CHAR16 *kParityTexts[] = {u"None", u"Even", u"Odd", u"Mark", u"Space"};
constexpr const CHAR16 *kTypeTexts[] = {u"PC_ANSI", u"VT_100", u"VT_100_PLUS", u"VT_UTF8", u"TTY_TERM"};
constexpr const CHAR16 *kFlowTexts[] = {u"None", u"Hardware"};
// Default is a position in Texts, not a setting: 3 in the data bits table means 8 bits.
struct AttributeTable {
  EFI_STRING_ID Prompt;
  const CHAR16 *const *Texts;
  UINT8 Count;
  UINT8 Default;
};
template <UINTN N>
constexpr AttributeTable Table(EFI_STRING_ID Prompt, const CHAR16 *const (&Texts)[N], UINT8 Default) {
  return {Prompt, Texts, UINT8(N), Default};
}
constexpr AttributeTable kTables[AttributeCount] = {
    Table(STR_COM_BAUD, kBaudTexts, 0),     Table(STR_COM_DATA, kDataTexts, 3), Table(STR_COM_STOP, kStopTexts, 0),
    Table(STR_COM_PARITY, kParityTexts, 0), Table(STR_COM_TYPE, kTypeTexts, 0), Table(STR_COM_FLOW, kFlowTexts, 0)};
// The order the settings page asks them in.
constexpr Attribute kPageOrder[] = {BaudRate, DataBits, Parity, StopBits, TerminalType, FlowControl};
// Sized by the baud rates, the longest list with 19 entries. Another list that grew longer would
// run past its row in mAttributeStrings.
constexpr UINTN MaxAttributeValues = sizeof(kBaudTexts) / sizeof(kBaudTexts[0]);

// Path is a pool copy owned by the table and freed by FreeConsoleMenus. Type and Flow are
// positions in kTerminalTypes and kFlowTexts; Role says, by console kind, whether the terminal
// belongs to that console.
struct Terminal {
  UINT32 Uid;
  EFI_DEVICE_PATH_PROTOCOL *Path;  // the port's own path; its UART node holds the line settings
  EFI_STRING_ID Prompt;
  UINT8 Type, Flow;
  bool Role[CONSOLE_KINDS];
};
struct ConsoleDevice {
  EFI_DEVICE_PATH_PROTOCOL *Path;
  EFI_STRING_ID Prompt;
  bool Active;
};

// State shared by the functions below, loaded by ReadConsoleMenus and changed by the commits.
// Entries below mTerminalCount are live, sorted by UID, with no UID twice; the pages and the
// record refer to them by index.
constinit Terminal mTerminals[MAX_MENU_NUMBER] = {};
constinit UINTN mTerminalCount = 0;
constinit ConsoleDevice mConsoles[CONSOLE_KINDS][MAX_MENU_NUMBER] = {};
constinit UINTN mConsoleCount[CONSOLE_KINDS] = {};
// Has to be filled by StoreTerminalAttributeStrings before AppendTerminalAttributes puts the ids
// on a page.
constinit EFI_STRING_ID mAttributeStrings[AttributeCount][MaxAttributeValues] = {};

// The UART node of a path that follows a 16550 UART's ACPI node, with that node's UID; NULL when there is none.
UART_DEVICE_PATH *UartNodeOf(EFI_DEVICE_PATH_PROTOCOL *Path, UINT32 *Uid) {
  const EFI_DEVICE_PATH_PROTOCOL *Previous = nullptr;
  for (EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    // The lengths are checked before a node is read as its full type, so one that is too short is
    // passed over. Previous is null at the first node, so a UART node that starts a path does not
    // count.
    if (DevicePathType(Node) == MESSAGING_DEVICE_PATH && DevicePathSubType(Node) == MSG_UART_DP &&
        DevicePathNodeSize(Node) >= sizeof(UART_DEVICE_PATH) && Previous != nullptr &&
        DevicePathType(Previous) == ACPI_DEVICE_PATH && DevicePathSubType(Previous) == ACPI_DP &&
        DevicePathNodeSize(Previous) >= sizeof(ACPI_HID_DEVICE_PATH)) {
      ACPI_HID_DEVICE_PATH Acpi;
      // Copied to a local because a node inside a path may sit at an address that is not aligned
      // for its fields.
      CopyMem(&Acpi, Previous, sizeof(Acpi));
      if (Acpi.HID == EISA_PNP_ID(0x0501)) {
        *Uid = Acpi.UID;
        // Points into Path, so a write through it changes that path's line settings. Uid is
        // written just in this case and keeps its old value when NULL is returned.
        return reinterpret_cast<UART_DEVICE_PATH *>(Node);
      }
    }
    Previous = Node;
  }
  return nullptr;
}

// Relies on a terminal's path having a 16550 UART node, which ReadTerminals checks before it adds
// one.
UART_DEVICE_PATH ReadUart(const Terminal &T) {
  UINT32 Uid = 0;
  UART_DEVICE_PATH Uart;
  CopyMem(&Uart, UartNodeOf(T.Path, &Uid), sizeof(Uart));
  return Uart;
}

Terminal *TerminalWithUid(UINT32 Uid) {
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    if (mTerminals[Index].Uid == Uid) {
      return &mTerminals[Index];
    }
  }
  return nullptr;
}

// The terminal's path as a console instance of the given type and flow control; NULL without pool.
EFI_DEVICE_PATH_PROTOCOL *TerminalInstance(const Terminal &T, UINT8 Type, UINT8 Flow) {
  // A copy keeps the terminal's own path free of the nodes added below. The caller frees the
  // result.
  EFI_DEVICE_PATH_PROTOCOL *Path = DuplicateDevicePath(T.Path);
  if (Path != nullptr && Flow != 0) {
    // The length is given as a low and a high byte; this node has 24 bytes (header 4, GUID 16, map
    // 4), so the high byte is 0. It has to go before the terminal type node, as that is the form
    // console instances are matched in.
    UART_FLOW_CONTROL_DEVICE_PATH Node = {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {UINT8(sizeof(Node)), 0}},
                                          gEfiUartDevicePathGuid,
                                          UartFlowControlHardware};
    // Appending yields a new path, so the old one is freed. On failure Path becomes null and the
    // step below is skipped.
    EFI_DEVICE_PATH_PROTOCOL *Longer = AppendDeviceNode(Path, &Node.Header);
    PoolFree(Path);
    Path = Longer;
  }
  if (Path != nullptr) {
    VENDOR_DEVICE_PATH Node = {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {UINT8(sizeof(Node)), 0}}, *kTerminalTypes[Type]};
    EFI_DEVICE_PATH_PROTOCOL *Longer = AppendDeviceNode(Path, &Node.Header);
    PoolFree(Path);
    Path = Longer;
  }
  return Path;
}

// A console variable's contents when they are a well-formed path; NULL otherwise.
EFI_DEVICE_PATH_PROTOCOL *ReadPathVariable(const CHAR16 *Name) {
  VOID *Value = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(Name, &Value, &Size);
  // Walking a path relies on its node lengths and end nodes staying inside the buffer, so a
  // malformed value is dropped and treated like an absent variable. A non-null result belongs to
  // the caller.
  if (Value != nullptr && !IsDevicePathWellFormed(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Value), Size)) {
    PoolFree(Value);
    return nullptr;
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Value);
}

EFI_STRING_ID StorePathText(EFI_HII_HANDLE HiiHandle, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  CHAR16 *Text = FormatDevicePathText(Path, FALSE, TRUE);
  const EFI_STRING_ID Id = HiiStoreString(HiiHandle, 0, Text != nullptr ? Text : const_cast<CHAR16 *>(u"?"));
  if (Text != nullptr) {
    PoolFree(Text);
  }
  return Id;
}

void ReadTerminals(EFI_HII_HANDLE HiiHandle) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  gBS->LocateHandleBuffer(ByProtocol, &gEfiSerialIoProtocolGuid, nullptr, &Count, &Handles);
  for (UINTN Index = 0; Index < Count && mTerminalCount < MAX_MENU_NUMBER; ++Index) {
    EFI_SERIAL_IO_PROTOCOL *Serial = nullptr;
    EFI_DEVICE_PATH_PROTOCOL *Own = GetHandleDevicePath(Handles[Index]);
    UINT32 Uid = 0;
    // A further handle with a UID already listed is skipped, so the first one found provides the
    // entry.
    if (Own == nullptr || UartNodeOf(Own, &Uid) == nullptr || TerminalWithUid(Uid) != nullptr ||
        EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID **>(&Serial)))) {
      continue;
    }
    EFI_DEVICE_PATH_PROTOCOL *Path = DuplicateDevicePath(Own);
    if (Path == nullptr) {
      break;
    }
    // Searched again in the copy, so that the settings change there and not in the path on the
    // handle. The port's current mode is the starting point; ReadTerminalSettings may replace it.
    UART_DEVICE_PATH *Uart = UartNodeOf(Path, &Uid);
    const UINT64 Baud = Serial->Mode->BaudRate;
    CopyMem(&Uart->BaudRate, &Baud, sizeof(Baud));
    Uart->DataBits = UINT8(Serial->Mode->DataBits);
    Uart->Parity = UINT8(Serial->Mode->Parity);
    Uart->StopBits = UINT8(Serial->Mode->StopBits);
    // Kept in UID order as they are found.
    UINTN At = mTerminalCount++;
    // Entries with a higher UID move up one place: with UIDs 0 and 2 listed, a new 1 shifts 2 to
    // index 2 and lands at index 1.
    for (; At > 0 && mTerminals[At - 1].Uid > Uid; --At) {
      mTerminals[At] = mTerminals[At - 1];
    }
    mTerminals[At] = {Uid, Path, StorePathText(HiiHandle, Path), 0, 0, {}};
  }
  if (Handles != nullptr) {
    gBS->FreePool(Handles);
  }
}

// The line settings a console variable gives each terminal it names.
void ReadTerminalSettings(EFI_DEVICE_PATH_PROTOCOL *Console) {
  EFI_DEVICE_PATH_PROTOCOL *Cursor = Console;
  UINTN Size = 0;
  while (Cursor != nullptr) {
    // Gives a pool copy of one instance and moves Cursor on, to null after the last. The copy is
    // freed at the end of the turn.
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Cursor, &Size);
    if (Instance == nullptr) {
      break;
    }
    UINT32 Uid = 0;
    const UART_DEVICE_PATH *From = UartNodeOf(Instance, &Uid);
    Terminal *T = From != nullptr ? TerminalWithUid(Uid) : nullptr;
    if (T != nullptr) {
      UART_DEVICE_PATH *To = UartNodeOf(T->Path, &Uid);
      // Copies from BaudRate to the node's end, 19 - 8 = 11 bytes: rate, data bits, parity and
      // stop bits. The terminal keeps its own node header.
      CopyMem(&To->BaudRate, &From->BaudRate,
              sizeof(UART_DEVICE_PATH) - __builtin_offsetof(UART_DEVICE_PATH, BaudRate));
    }
    PoolFree(Instance);
  }
}

// Type, flow control and console roles of each terminal, from the instances that name it.
void ReadTerminalRoles(EFI_DEVICE_PATH_PROTOCOL *const *Consoles) {
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    Terminal &T = mTerminals[Index];
    for (UINT8 Type = 0; Type < UINT8(sizeof(kTerminalTypes) / sizeof(kTerminalTypes[0])); ++Type) {
      for (UINT8 Flow = 0; Flow < 2; ++Flow) {
        // Five types by two flow settings make ten candidates. They carry the terminal's current
        // line settings, so ReadTerminalSettings has to run first. Roles add up over the
        // candidates, while Type and Flow keep the last match.
        EFI_DEVICE_PATH_PROTOCOL *Instance = TerminalInstance(T, Type, Flow);
        for (UINTN Kind = 0; Instance != nullptr && Kind < CONSOLE_KINDS; ++Kind) {
          if (Consoles[Kind] != nullptr && HasMatchingInstance(Consoles[Kind], Instance)) {
            T.Role[Kind] = true;
            T.Type = Type;
            T.Flow = Flow;
          }
        }
        if (Instance != nullptr) {
          PoolFree(Instance);
        }
      }
    }
  }
}

// The devices of the Dev variable other than terminals, active when the console variable names them.
void ReadConsoleDevices(EFI_HII_HANDLE HiiHandle, UINTN Kind, EFI_DEVICE_PATH_PROTOCOL *Console) {
  EFI_DEVICE_PATH_PROTOCOL *Devices = ReadPathVariable(kDeviceNames[Kind]);
  EFI_DEVICE_PATH_PROTOCOL *Cursor = Devices;
  UINTN Size = 0;
  // Devices and terminals share one row of the record, so their sum is limited. This needs the
  // list of terminals to be complete before devices are read.
  while (Cursor != nullptr && mConsoleCount[Kind] + mTerminalCount < MAX_MENU_NUMBER) {
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Cursor, &Size);
    if (Instance == nullptr) {
      break;
    }
    // A serial port's terminal is shown with the terminals; a terminal on a UART without serial I/O (the
    // machine's own console) is a device like any other.
    UINT32 Uid = 0;
    if (UartNodeOf(Instance, &Uid) != nullptr && TerminalWithUid(Uid) != nullptr) {
      PoolFree(Instance);
      continue;
    }
    const bool Active = Console != nullptr && HasMatchingInstance(Console, Instance);
    // The table takes over this instance, unlike the skipped ones, and FreeConsoleMenus frees it.
    mConsoles[Kind][mConsoleCount[Kind]++] = {Instance, StorePathText(HiiHandle, Instance), Active};
  }
  if (Devices != nullptr) {
    PoolFree(Devices);
  }
}

// Deletes the variable, then writes the active devices and the terminals of this role, when there are any.
EFI_STATUS WriteConsoleVariable(UINTN Kind) {
  CHAR16 *Name = const_cast<CHAR16 *>(kConsoleNames[Kind]);
  gRT->SetVariable(Name, &gEfiGlobalVariableGuid, 0, 0, nullptr);
  EFI_DEVICE_PATH_PROTOCOL *Console = nullptr;
  bool Short = false;
  // Adds an instance to the growing list and frees the shorter list. Short stays true after the
  // first failure, a null Instance included, while Console keeps the last good list so that it can
  // still be freed.
  auto Add = [&](const EFI_DEVICE_PATH_PROTOCOL *Instance) {
    EFI_DEVICE_PATH_PROTOCOL *Longer = Instance != nullptr ? AddDevicePathInstance(Console, Instance) : nullptr;
    Short = Short || Longer == nullptr;
    if (Longer != nullptr) {
      if (Console != nullptr) {
        PoolFree(Console);
      }
      Console = Longer;
    }
  };
  for (UINTN Index = 0; Index < mConsoleCount[Kind]; ++Index) {
    if (mConsoles[Kind][Index].Active) {
      Add(mConsoles[Kind][Index].Path);
    }
  }
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    const Terminal &T = mTerminals[Index];
    if (T.Role[Kind]) {
      EFI_DEVICE_PATH_PROTOCOL *Instance = TerminalInstance(T, T.Type, T.Flow);
      Add(Instance);
      if (Instance != nullptr) {
        PoolFree(Instance);
      }
    }
  }
  EFI_STATUS Status = Short ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  // A list that lacks an entry is not written. With no active device and no terminal in this role,
  // Console is null and success is returned without a second write.
  if (!Short && Console != nullptr) {
    Status = gRT->SetVariable(Name, &gEfiGlobalVariableGuid, VariableAttributes, GetDevicePathSize(Console), Console);
  }
  if (Console != nullptr) {
    PoolFree(Console);
  }
  return Status;
}

// The inverse of the conversions in CommitTerminalAttributes. A setting missing from the lists
// falls back to the default position of kTables: a rate of 230400 is shown as position 0, which is
// 115200.
UINT8 SettingIndex(const Terminal &T, Attribute Which) {
  const UART_DEVICE_PATH Uart = ReadUart(T);
  switch (Which) {
    case BaudRate:
      for (UINT8 Index = 0; Index < UINT8(sizeof(kBaudRates) / sizeof(kBaudRates[0])); ++Index) {
        if (kBaudRates[Index] == Uart.BaudRate) {
          return Index;
        }
      }
      return 0;
    case DataBits:
      // 7 data bits give position 2, while 4 or 9 give 3, which is 8 bits.
      return Uart.DataBits >= 5 && Uart.DataBits <= 8 ? UINT8(Uart.DataBits - 5) : 3;
    case StopBits:
      return Uart.StopBits >= 1 && Uart.StopBits <= 3 ? UINT8(Uart.StopBits - 1) : 0;
    case Parity:
      return Uart.Parity >= 1 && Uart.Parity <= 5 ? UINT8(Uart.Parity - 1) : 0;
    case TerminalType:
      return T.Type;
    default:
      return T.Flow;
  }
}

}  // namespace

void StoreTerminalAttributeStrings(EFI_HII_HANDLE HiiHandle) {
  for (UINTN Which = 0; Which < AttributeCount; ++Which) {
    for (UINTN Value = 0; Value < kTables[Which].Count; ++Value) {
      mAttributeStrings[Which][Value] = HiiStoreString(HiiHandle, 0, const_cast<CHAR16 *>(kTables[Which].Texts[Value]));
    }
  }
}

// The counts decide which entries are live, so setting them to 0 retires the freed pointers and
// lets a second call do nothing. Indexes handed out earlier lose their meaning.
void FreeConsoleMenus() {
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    PoolFree(mTerminals[Index].Path);
  }
  mTerminalCount = 0;
  for (UINTN Kind = 0; Kind < CONSOLE_KINDS; ++Kind) {
    for (UINTN Index = 0; Index < mConsoleCount[Kind]; ++Index) {
      PoolFree(mConsoles[Kind][Index].Path);
    }
    mConsoleCount[Kind] = 0;
  }
}

// The order matters: terminals first, then their line settings, then the roles matched with those
// settings, and the other devices last, as the list of terminals tells them apart. Choices not yet
// written to a variable are lost, since the old tables are freed first.
void ReadConsoleMenus(EFI_HII_HANDLE HiiHandle) {
  FreeConsoleMenus();
  ReadTerminals(HiiHandle);
  EFI_DEVICE_PATH_PROTOCOL *Consoles[CONSOLE_KINDS] = {};
  for (UINTN Kind = 0; Kind < CONSOLE_KINDS; ++Kind) {
    Consoles[Kind] = ReadPathVariable(kConsoleNames[Kind]);
  }
  // ConOut is read last, so its settings of a terminal stand when the variables differ.
  constexpr UINTN ReadOrder[] = {2, 0, 1};
  for (UINTN Kind : ReadOrder) {
    if (Consoles[Kind] != nullptr) {
      ReadTerminalSettings(Consoles[Kind]);
    }
  }
  ReadTerminalRoles(Consoles);
  for (UINTN Kind = 0; Kind < CONSOLE_KINDS; ++Kind) {
    ReadConsoleDevices(HiiHandle, Kind, Consoles[Kind]);
    if (Consoles[Kind] != nullptr) {
      PoolFree(Consoles[Kind]);
    }
  }
}

// Devices take the first slots of a row and terminals follow: with 2 devices, terminal 0 is in
// slot 2. AppendConsoleChecks and CommitConsoleChecks use the same layout. Slots past the last
// entry are not touched.
void FillConsoleRecord(BMM_FAKE_NV_DATA *Data) {
  for (UINTN Kind = 0; Kind < CONSOLE_KINDS; ++Kind) {
    for (UINTN Index = 0; Index < mConsoleCount[Kind]; ++Index) {
      Data->ConsoleCheck[Kind][Index] = mConsoles[Kind][Index].Active ? 1 : 0;
    }
    for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
      Data->ConsoleCheck[Kind][mConsoleCount[Kind] + Index] = mTerminals[Index].Role[Kind] ? 1 : 0;
    }
  }
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    for (UINTN Which = 0; Which < AttributeCount; ++Which) {
      Data->ComAttribute[Which][Index] = SettingIndex(mTerminals[Index], Attribute(Which));
    }
  }
}

void AppendConsoleChecks(VOID *OpCodes, UINTN Kind) {
  // The offset relies on rows of MAX_MENU_NUMBER one-byte flags, and the question number uses the
  // same sum. For ConOut (1), slot 2 is MAX_MENU_NUMBER + 2 past both starts.
  const UINTN Base = Kind * MAX_MENU_NUMBER;
  auto Check = [&](UINTN Index, EFI_STRING_ID Prompt, bool Active) {
    HiiAppendCheckBoxOpCode(OpCodes, EFI_QUESTION_ID(QUESTION_CONSOLE_CHECK_FIRST + Base + Index),
                            UINT16(__builtin_offsetof(BMM_FAKE_NV_DATA, ConsoleCheck) + Base + Index), Prompt, Prompt,
                            0, Active ? EFI_IFR_CHECKBOX_DEFAULT : 0);
  };
  for (UINTN Index = 0; Index < mConsoleCount[Kind]; ++Index) {
    Check(Index, mConsoles[Kind][Index].Prompt, mConsoles[Kind][Index].Active);
  }
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    Check(mConsoleCount[Kind] + Index, mTerminals[Index].Prompt, mTerminals[Index].Role[Kind]);
  }
}

void AppendTerminalList(VOID *OpCodes) {
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    // The references lead to one shared form, so the terminal's index travels in the question
    // number: subtracting QUESTION_TERMINAL_FIRST gives the Terminal that AppendTerminalAttributes
    // takes.
    HiiAppendRefOpCode(OpCodes, FORM_CON_COM_SETUP_ID, mTerminals[Index].Prompt, STR_BMM_EMPTY, EFI_IFR_FLAG_CALLBACK,
                       EFI_QUESTION_ID(QUESTION_TERMINAL_FIRST + Index));
  }
}

void AppendTerminalAttributes(VOID *OpCodes, UINTN Terminal) {
  if (Terminal >= mTerminalCount) {
    return;
  }
  for (Attribute Which : kPageOrder) {
    const AttributeTable &Table = kTables[Which];
    VOID *Options = HiiOpCodeHandleAllocate();
    if (Options == nullptr) {
      return;
    }
    for (UINT8 Value = 0; Value < Table.Count; ++Value) {
      // Marks the table's default, not the terminal's current setting, which FillConsoleRecord
      // puts in the record.
      HiiAppendOneOfOptionOpCode(Options, mAttributeStrings[Which][Value],
                                 Value == Table.Default ? EFI_IFR_OPTION_DEFAULT : 0, EFI_IFR_TYPE_NUM_SIZE_8, Value);
    }
    // One block of MAX_MENU_NUMBER slots per attribute: parity (3) of terminal 2 is slot 3 *
    // MAX_MENU_NUMBER + 2, whatever its place in kPageOrder.
    const UINTN Slot = Which * MAX_MENU_NUMBER + Terminal;
    HiiAppendOneOfOpCode(OpCodes, EFI_QUESTION_ID(QUESTION_COM_ATTRIBUTE_FIRST + Slot), VARSTORE_ID_BOOT_MAINT,
                         UINT16(__builtin_offsetof(BMM_FAKE_NV_DATA, ComAttribute) + Slot), Table.Prompt, Table.Prompt,
                         0, EFI_IFR_NUMERIC_SIZE_1, Options);
    HiiOpCodeHandleFree(Options);
  }
}

// The record is read by index, so the tables must still be the ones it was filled from; a
// ReadConsoleMenus in between could shift the slots. The tables take the new choices before the
// write and keep them if it fails.
EFI_STATUS CommitConsoleChecks(const BMM_FAKE_NV_DATA *Data, UINTN Kind) {
  for (UINTN Index = 0; Index < mConsoleCount[Kind]; ++Index) {
    mConsoles[Kind][Index].Active = Data->ConsoleCheck[Kind][Index] != 0;
  }
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    mTerminals[Index].Role[Kind] = Data->ConsoleCheck[Kind][mConsoleCount[Kind] + Index] != 0;
  }
  return WriteConsoleVariable(Kind);
}

EFI_STATUS CommitTerminalAttributes(const BMM_FAKE_NV_DATA *Data) {
  // The full check comes before the first change, so a bad value for the last terminal leaves the
  // earlier ones as they were.
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    for (UINTN Which = 0; Which < AttributeCount; ++Which) {
      if (Data->ComAttribute[Which][Index] >= kTables[Which].Count) {
        return EFI_INVALID_PARAMETER;  // the record comes from the browser: nothing past the tables is written
      }
    }
  }
  for (UINTN Index = 0; Index < mTerminalCount; ++Index) {
    Terminal &T = mTerminals[Index];
    UINT32 Uid = 0;
    UART_DEVICE_PATH *Uart = UartNodeOf(T.Path, &Uid);
    // Positions 4, 3, 0 and 1 for rate, data bits, stop bits and parity become 9600, 8, 1 and 2:
    // 9600 baud, 8 bits, one stop bit, even parity.
    const UINT64 Baud = kBaudRates[Data->ComAttribute[BaudRate][Index]];
    CopyMem(&Uart->BaudRate, &Baud, sizeof(Baud));
    Uart->DataBits = UINT8(5 + Data->ComAttribute[DataBits][Index]);
    Uart->StopBits = UINT8(1 + Data->ComAttribute[StopBits][Index]);
    Uart->Parity = UINT8(1 + Data->ComAttribute[Parity][Index]);
    T.Type = Data->ComAttribute[TerminalType][Index];
    T.Flow = Data->ComAttribute[FlowControl][Index];
  }
  // A terminal may be in several console variables, and its instance in each holds the line
  // settings, so the three are rewritten. A failure ends the loop with the earlier kinds already
  // written.
  for (UINTN Kind = 0; Kind < CONSOLE_KINDS; ++Kind) {
    if (EFI_STATUS Status = WriteConsoleVariable(Kind); EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

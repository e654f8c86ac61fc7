// Relations of handles to a driver and a controller, over a driver that manages a controller and made a child.
#include <map>
#include <tuple>
#include <vector>

#include <Library/UefiBootServicesTableLib.h>

#include "DriverModelHandles.h"
#include "HandleParsingFixture.h"

namespace {

using HandleRelationsTest = HandleParsingFixture;

// The relations of the given handles, from one classification.
std::vector<HANDLE_RELATION> RelationsOf(EFI_HANDLE Driver, EFI_HANDLE Controller,
                                         const std::vector<EFI_HANDLE> &Handles) {
  UINTN Count = 0;
  EFI_HANDLE *All = nullptr;
  HANDLE_RELATION *Types = nullptr;
  EXPECT_EQ(HandleParsingClassifyHandles(Driver, Controller, &Count, &All, &Types), EFI_SUCCESS);
  std::map<EFI_HANDLE, HANDLE_RELATION> ByHandle;
  for (UINTN Index = 0; Index < Count; ++Index) {
    ByHandle[All[Index]] = Types[Index];
  }
  PoolFree(All);
  PoolFree(Types);
  std::vector<HANDLE_RELATION> Result;
  for (EFI_HANDLE Handle : Handles) {
    Result.push_back(ByHandle.at(Handle));
  }
  return Result;
}

std::vector<EFI_HANDLE> Matching(EFI_HANDLE Driver, EFI_HANDLE Controller, HANDLE_RELATION Mask,
                                 EFI_STATUS Expected = EFI_SUCCESS) {
  UINTN Count = 99;
  EFI_HANDLE *Handles = nullptr;
  EXPECT_EQ(HandleParsingMatchRelations(Driver, Controller, Mask, &Count, &Handles), Expected);
  if (Handles == nullptr) {
    return {};
  }
  std::vector<EFI_HANDLE> Result(Handles, Handles + Count);
  EXPECT_EQ(Handles[Count], nullptr);
  PoolFree(Handles);
  return Result;
}

TEST_F(HandleRelationsTest, DriverControllerAndChild) {
  DeviceHandles Devices;
  DriverModelHandles Model(Devices);
  const std::vector<EFI_HANDLE> Handles = {Model.Driver, Model.Controller, Model.Child};
  // The driver carries driver binding and component names and is a bus driver of the controller.
  constexpr HANDLE_RELATION kDriver = 0x004 | 0x080 | 0x018;
  const std::vector<std::tuple<EFI_HANDLE, EFI_HANDLE, std::vector<HANDLE_RELATION>>> Cases = {
      {Model.Driver, nullptr, {kDriver, 0x500, 0x900}},
      {nullptr, Model.Controller, {kDriver, 0x500, 0x900}},
      {Model.Driver, Model.Controller, {kDriver, 0x500, 0x900}},
      // Seen from the child, the controller is its parent; no driver opened anything of the child's.
      {nullptr, Model.Child, {0x004 | 0x080, 0x300, 0x500}},
  };
  for (const auto &[Driver, Controller, Expected] : Cases) {
    EXPECT_EQ(RelationsOf(Driver, Controller, Handles), Expected);
  }

  EXPECT_EQ(Matching(Model.Driver, nullptr, HandleRelationController), std::vector<EFI_HANDLE>{Model.Controller});
  EXPECT_EQ(Matching(Model.Driver, nullptr, HandleRelationChild | HandleRelationDevice),
            std::vector<EFI_HANDLE>{Model.Child});
  EXPECT_EQ(Matching(nullptr, Model.Controller, HandleRelationDriverBinding | HandleRelationDeviceDriver),
            std::vector<EFI_HANDLE>{Model.Driver});
  EXPECT_EQ(Matching(nullptr, Model.Child, HandleRelationParent), std::vector<EFI_HANDLE>{Model.Controller});
  EXPECT_EQ(Matching(nullptr, Model.Child, HandleRelationDeviceDriver, EFI_NOT_FOUND), std::vector<EFI_HANDLE>{});

  // A count alone may be asked for.
  UINTN Count = 0;
  EXPECT_EQ(HandleParsingMatchRelations(Model.Driver, nullptr, HandleRelationChild, &Count, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Count, 1u);
}

TEST_F(HandleRelationsTest, MasksOutsideTheRelationsAreRefused) {
  DeviceHandles Devices;
  DriverModelHandles Model(Devices);
  const std::vector<std::tuple<EFI_HANDLE, HANDLE_RELATION>> Cases = {
      {Model.Driver, 0x001}, {Model.Driver, 0x1000}, {Model.Driver, 0x1400}, {nullptr, HandleRelationChild}};
  for (const auto &[Driver, Mask] : Cases) {
    Matching(Driver, Model.Controller, Mask, EFI_INVALID_PARAMETER);
  }
}

TEST_F(HandleRelationsTest, ChildControllersOfTheBusDrivers) {
  DeviceHandles Devices;
  DriverModelHandles Model(Devices);
  UINTN Count = 0;
  EFI_HANDLE *Children = nullptr;
  ASSERT_EQ(HandleParsingChildControllers(Model.Controller, &Count, &Children), EFI_SUCCESS);
  ASSERT_EQ(Count, 1u);
  EXPECT_EQ(Children[0], Model.Child);
  PoolFree(Children);

  // The child has no driver of its own, so it has no children either.
  Count = 7;
  EXPECT_EQ(HandleParsingChildControllers(Model.Child, &Count, &Children), EFI_NOT_FOUND);
  EXPECT_EQ(Count, 0u);
  EXPECT_EQ(Children, nullptr);
}

}  // namespace

"""Boots a FAT disk made from a folder on Debian's U-Boot under QEMU and reads the serial console."""
import json
import os
import re
import select
import shutil
import subprocess
import tempfile
import time

UBOOT = "/usr/lib/u-boot"
BOOT_FILE = {"aa64": "BOOTAA64.EFI", "x64": "BOOTX64.EFI"}
ESP_TYPE = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"
ESP_OFFSET = "1M"

# U-Boot's distro boot prints these around the EFI application it starts.
STARTED = re.compile(r"Booting /efi\\boot\\boot\w+\.efi", re.IGNORECASE)
RETURNED = "EFI LOAD FAILED: continuing..."
FAILED = re.compile(r"Application failed, r = (\d+)")
ANSI = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78]|\][^\x07]*\x07)")


def disk_options(arguments):
    """Splits the leading --image NAME and --files DIR options of run-shell and compare-shell from the Shell's
    own arguments: (image names, folder or None, the rest)."""
    images, files = [], None
    while len(arguments) >= 2 and arguments[0] in ("--image", "--files"):
        if arguments[0] == "--image":
            images.append(arguments[1])
        else:
            files = arguments[1]
        arguments = arguments[2:]
    return images, files, arguments


def make_disk(folder, image, size_mib=64, keep_times=False):
    """A GPT disk with one EFI system partition holding the folder's files (with their modification times, read
    as UTC, when keep_times; else stamped now)."""
    with open(image, "wb") as f:
        f.truncate(size_mib << 20)
    subprocess.run(["sfdisk", "-q", image], input=f"label: gpt\nstart=2048, type={ESP_TYPE}\n",
                   text=True, check=True)
    target = f"{image}@@{ESP_OFFSET}"
    # The volume fills its partition exactly: left to itself mformat runs on over the backup GPT to the file's end.
    table = json.loads(subprocess.run(["sfdisk", "-J", image], capture_output=True, text=True, check=True).stdout)
    sectors = table["partitiontable"]["partitions"][0]["size"]
    subprocess.run(["mformat", "-i", target, "-F", "-T", str(sectors), "-v", "VYXBOOT", "::"], check=True)
    entries = [os.path.join(folder, e) for e in sorted(os.listdir(folder))]
    if entries:
        subprocess.run(["mcopy", "-s", "-o", *(["-m"] if keep_times else []), "-i", target, *entries, "::/"],
                       check=True, env={**os.environ, "TZ": "UTC"})


def qemu_command(arch, image, tap=None):
    """tap: a TAP device of this network namespace for a virtio network card; no card without."""
    card = {"aa64": "virtio-net-device", "x64": "virtio-net-pci"}
    nic = ["-nic", "none"] if tap is None else [
        "-netdev", f"tap,id=net0,ifname={tap},script=no,downscript=no", "-device", f"{card[arch]},netdev=net0"]
    if arch == "aa64":
        return ["qemu-system-aarch64", "-M", "virt", "-cpu", "cortex-a57", "-m", "512", "-nographic",
                *nic, "-no-reboot", "-bios", f"{UBOOT}/qemu_arm64/u-boot.bin",
                "-drive", f"if=none,file={image},format=raw,id=hd0", "-device", "virtio-blk-device,drive=hd0"]
    if arch == "x64":
        return ["qemu-system-x86_64", "-m", "512", "-nographic", *nic, "-no-reboot",
                "-bios", f"{UBOOT}/qemu-x86_64/u-boot.rom", "-drive", f"if=virtio,file={image},format=raw"]
    raise ValueError(f"unknown architecture {arch!r} (aa64 or x64)")


class Result:
    def __init__(self, transcript, started, returned, status, timed_out):
        self.transcript = transcript
        self.started = started
        self.returned = returned
        self.status = status          # the application's failure status, 0 when it returned success
        self.timed_out = timed_out

    @property
    def ok(self):
        return self.returned and self.status == 0

    def application_output(self):
        """What the console showed between U-Boot starting the image and the image returning."""
        text = self.transcript
        start = STARTED.search(text)
        if start:
            text = text[text.index("\n", start.end()) + 1 if "\n" in text[start.end():] else len(text):]
        end = text.find(RETURNED)
        return text if end < 0 else text[:end]


def boot(arch, folder, timeout=300, typed=None, netns=None, tap=None, image=None, fetch=None, keep_times=False):
    """typed: bytes sent to the serial console once the application shows the text typed[0], as typed[1].
    netns, tap: QEMU runs in that network namespace with a card on its TAP device.
    image: where to make the disk, which is then kept for the caller to read (else a temporary file).
    fetch: {name on the disk's root: host path}, files copied off the disk after the run (a name missing there
    is left out). keep_times: as make_disk."""
    with tempfile.TemporaryDirectory(prefix="vyx-qemu-") as work:
        image = image or os.path.join(work, "disk.img")
        make_disk(folder, image, keep_times=keep_times)
        command = qemu_command(arch, image, tap)
        if netns is not None:
            command = ["ip", "netns", "exec", netns, *command]
        proc = subprocess.Popen(command, stdin=subprocess.PIPE if typed else subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        raw = b""
        deadline = time.monotonic() + timeout
        timed_out = True
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([proc.stdout], [], [], 1.0)
                if ready:
                    chunk = os.read(proc.stdout.fileno(), 65536)
                    if not chunk:
                        timed_out = False
                        break
                    raw += chunk
                    text = raw.decode("utf-8", "replace")
                    started = STARTED.search(text)
                    # Keys sent before the application waits for them would stop U-Boot's autoboot instead.
                    if typed and started and typed[0] in text[started.end():]:
                        proc.stdin.write(typed[1])
                        proc.stdin.flush()
                        typed = None
                    if started and RETURNED in text:
                        timed_out = False
                        break
                elif proc.poll() is not None:
                    timed_out = False
                    break
        finally:
            proc.kill()
            proc.wait()
            for name, path in (fetch or {}).items():
                subprocess.run(["mcopy", "-n", "-o", "-i", f"{image}@@{ESP_OFFSET}", f"::/{name}", path],
                               stderr=subprocess.DEVNULL)
    text = ANSI.sub("", raw.decode("utf-8", "replace")).replace("\r", "")
    started = STARTED.search(text) is not None
    returned = started and RETURNED in text
    failed = FAILED.search(text)
    return Result(text, started, returned, int(failed.group(1)) if failed else 0, timed_out)


def shell_folder(folder, arch, images, extra_images, files, shell_arguments):
    """Fills folder as the Shell's boot disk: the launcher as the boot file, the complement, Shell.efi and the
    extra images from images, the contents of files, and a launch.txt that starts the Shell with the
    arguments."""
    os.makedirs(os.path.join(folder, "EFI", "BOOT"))
    shutil.copy(os.path.join(images, "Launcher.efi"), os.path.join(folder, "EFI", "BOOT", BOOT_FILE[arch]))
    for image in ("Complement.efi", "Shell.efi", *extra_images):
        shutil.copy(os.path.join(images, image), folder)
    if files is not None:
        shutil.copytree(files, folder, dirs_exist_ok=True)
    command_line = " ".join(["\\Shell.efi"] + [quoted(a) for a in shell_arguments])
    with open(os.path.join(folder, "launch.txt"), "w", encoding="ascii") as plan:
        plan.write("driver \\Complement.efi\n")
        plan.write(f"start {command_line}\n")


def quoted(argument):
    """An argument of the Shell's command line as the launcher passes it on."""
    if argument == "" or any(c in argument for c in ' \t"'):
        return '"' + argument.replace('"', '^"') + '"'
    return argument


def boot_application(arch, efi_file, extra_files=(), timeout=300, netns=None, tap=None):
    """Boots one application as the disk's removable-media boot file, with other files beside it."""
    with tempfile.TemporaryDirectory(prefix="vyx-disk-") as folder:
        boot_dir = os.path.join(folder, "EFI", "BOOT")
        os.makedirs(boot_dir)
        shutil.copy(efi_file, os.path.join(boot_dir, BOOT_FILE[arch]))
        for path in extra_files:
            shutil.copy(path, folder)
        return boot(arch, folder, timeout, netns=netns, tap=tap)

fs0:
eficompress text.txt text.cmp
efidecompress text.cmp text.out
comp text.txt text.out
eficompress random.bin random.cmp
efidecompress random.cmp random.out
comp random.bin random.out
setvar -guid 3C1D6A52-92E4-4B0F-A718-5E602BD4118C -nv -bs DiagOne =0x1234
dmpstore -guid 3C1D6A52-92E4-4B0F-A718-5E602BD4118C
mode
memmap

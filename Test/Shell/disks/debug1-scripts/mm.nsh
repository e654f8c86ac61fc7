mm 5FFF3000 -w 2
mm 5FFF3000 4142 -w 2
mm 5FFF3000 -w 2
mm 1003C -pci
mm 1003C 5A -pci
mm 1003C -pci
mm 1003C 1FF -pci

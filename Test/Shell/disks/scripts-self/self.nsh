echo -off
fs0:\self.nsh

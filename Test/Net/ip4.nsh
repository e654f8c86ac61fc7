ifconfig -s eth0 dhcp
stall 6000000
ifconfig -l eth0
ping -n 3 10.251.0.1

echo "Hello from a script on fs0:"
for %a in 1 2 3
  echo "count %a"
endfor

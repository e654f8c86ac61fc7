@echo -off
for %a in x y
  for %b run (1 2)
    echo %a%b
    exit /b 4
  endfor
endfor

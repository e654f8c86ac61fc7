@echo -off
fs0:
for %a in x "two words" file*.txt nomatch*.log
  echo item %a
endfor
for %a run (1 3)
  for %b run (3 1 -2)
    echo %a.%b
  endfor
endfor
for %c run (1 10 4)
  echo by four %c
endfor
for %d run (1 5 0)
  echo never
endfor
for %e run (-3 -2)
  echo %e
endfor
echo loop variable gone %a

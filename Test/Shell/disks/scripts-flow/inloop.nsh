goto inside
for %a in x
  :inside
endfor

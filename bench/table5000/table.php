<html><head><title>Products</title></head><body>
<table>
<tr><th>No.</th><th>Product</th><th>Category</th><th>Price</th><th>Stock</th></tr>
<?php
$db = new PDO('sqlite:' . getenv('BENCH_DB'));
$rows = $db->query('select p.id, p.name, c.name as category, p.price, p.stock from product p join category c on c.id = p.category order by p.id');
foreach ($rows as $r) {
  echo '<tr><td>', $r['id'], '</td><td>', htmlspecialchars($r['name']), '</td><td>',
       htmlspecialchars($r['category']), '</td><td align="right">', number_format($r['price'], 2, '.', ''),
       '</td><td>', $r['stock'], "</td></tr>\n";
}
?>
</table>
</body></html>

import { describe, expect, it, vi } from 'vitest';
import { objectUrlType, officeTooBig, viewKind } from './kinds';
import { interceptLinks, routeLink, sanitizeDocument } from './sanitize';
import { columnLetters, csvDelimiter, csvTable, isCut, readDelimited, rowsShown } from './table';

describe('view kinds', () => {
	it.each([
		['report.PDF', '', 'pdf'],
		['scan', 'application/pdf', 'pdf'],
		['letter.docx', 'application/octet-stream', 'docx'],
		['sheet.ods', '', 'sheet'],
		['data.tsv', 'text/plain', 'sheet'],
		['photo.jpeg', '', 'image'],
		['vector.svg', '', 'image'],
		['song', 'audio/ogg', 'audio'],
		['clip.mov', '', 'video'],
		['notes.md', 'text/plain', 'markdown'],
		['config.yaml', '', 'text'],
		['readme', 'text/plain', 'text'],
		// The type decides only when the extension is empty or unknown to the table.
		['letter', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'docx'],
		['book.bin', 'application/vnd.oasis.opendocument.spreadsheet', 'sheet'],
		['old', 'application/vnd.ms-excel', 'sheet'],
		['image.png', 'application/vnd.ms-excel', 'image'],
		['legacy.doc', 'application/msword', 'none'],
		['memo.pages', '', 'none'],
		['setup.sh', 'application/x-sh', 'none']
	])('%s (%s) is %s', (name, type, kind) => {
		expect(viewKind(name, type)).toBe(kind);
	});

	it.each([
		// A PDF frame is always typed as a PDF, whatever the name says.
		['pdf', 'drawing.svg', 'application/pdf', 'application/pdf'],
		['image', 'a.svg', 'application/octet-stream', 'image/svg+xml'],
		['video', 'clip', 'video/webm', 'video/webm'],
		['audio', 'a.m4a', '', 'audio/mp4']
	] as const)('a %s preview of %s typed %s gets %s', (kind, name, type, urlType) => {
		expect(objectUrlType(kind, name, type)).toBe(urlType);
	});

	it.each([
		['docx', 20_971_520, false],
		['docx', 20_971_521, true],
		['sheet', 20_971_521, true],
		['sheet', undefined, false],
		['pdf', 99_000_000, false]
	] as const)('a %s of known size %s is refused before loading: %s', (kind, size, refused) => {
		expect(officeTooBig(kind, size)).toBe(refused);
	});
});

describe('tables', () => {
	it.each([
		[40_000, 3, 1_000],
		[40_000, 100, 500],
		[10, 100, 10],
		[5_000, 5_000, 10],
		[5, 0, 5],
		[1, 60_000, 1]
	])('%i rows of %i shown columns show %i', (rows, cols, shown) => {
		expect(rowsShown(rows, cols)).toBe(shown);
	});

	it.each([
		[0, 'A'],
		[25, 'Z'],
		[26, 'AA'],
		[27, 'AB'],
		[701, 'ZZ'],
		[702, 'AAA']
	])('column %i is %s', (i, letters) => expect(columnLetters(i)).toBe(letters));

	it.each([
		['a;b,c;d', ';'],
		['a;b,c', ','],
		['"x;y;z",a,b', ','],
		['a\tb\tc|d', '\t'],
		['a|b|c', '|'],
		['single', ','],
		['a,b\nc;d;e;f', ',']
	])('the delimiter of %j is %j', (text, delimiter) => {
		expect(csvDelimiter(text)).toBe(delimiter);
	});

	it('reads mixed line ends, doubled quotes and quotes only at a field start, counting every line', () => {
		const text = 'a,"b ""q"", c"\r\n1,x"y\r2,"multi\nline"\n\n3,z';
		const { lines, count } = readDelimited(text, ',', 3);
		expect(lines).toEqual([
			['a', 'b "q", c'],
			['1', 'x"y'],
			['2', 'multi\nline']
		]);
		expect(count).toBe(5);
	});

	it('makes one named table: BOM dropped, blank labels lettered, rows counted past the kept ones', () => {
		const lines = ['\uFEFFname; ;city', ...Array.from({ length: 1500 }, (_, i) => `n${i};x;c`)];
		const t = csvTable('people.csv', lines.join('\n'), false);
		expect(t.cols).toEqual(['name', 'B', 'city']);
		expect(t.rows).toHaveLength(1000);
		expect(t.rows[0]).toEqual(['n0', 'x', 'c']);
		expect([t.totalRows, t.totalCols, t.firstRow, t.named]).toEqual([1500, 3, 1, true]);
		expect(isCut(t)).toBe(true);
	});

	it('a 200-column CSV shows 100 columns and short rows are padded; an empty text is an empty table', () => {
		const header = Array.from({ length: 200 }, (_, i) => `h${i}`).join('\t');
		const t = csvTable('wide.tsv', `${header}\nonly`, true);
		expect([t.cols.length, t.totalCols, t.rows[0]!.length, t.rows[0]![0], t.rows[0]![1]]).toEqual([
			100,
			200,
			100,
			'only',
			''
		]);
		expect(csvTable('e.csv', '', false)).toMatchObject({ rows: [], totalRows: 0, cols: [] });
	});
});

describe('Word documents', () => {
	const HOSTILE = `
		<div class="docx" onclick="steal()" style="color:red">
			<script>steal()</script>
			<iframe src="https://evil.test" srcdoc="<b>x</b>"></iframe>
			<frame src="x"></frame><object data="x"></object><embed src="x">
			<link rel="stylesheet" href="https://evil.test/a.css"><meta http-equiv="refresh" content="0">
			<base href="https://evil.test/">
			<form action="https://evil.test"><input name="a"><button formaction="x">go</button><textarea></textarea><select></select></form>
			<p onmouseover="steal()" ONLOAD="x">Text <a href="https://example.com/page" onclick="x">out</a>
			<a href="#part2">in</a> <a href="javascript:steal()">js</a> <a href="file:///etc/passwd">file</a></p>
			<img src="https://tracker.test/p.png" srcset="https://tracker.test/2x.png 2x">
			<img src="data:image/png;base64,AAAA" alt="inline">
			<svg><image href="https://tracker.test/i.png" xlink:href="http://tracker.test/j.png"></image></svg>
			<video src="blob:abc"><source src="https://x.test/v.mp4"></video><audio src="data:audio/mp3;base64,AA"></audio>
			<h2 id="part2">Part two</h2>
		</div>`;

	it('loses everything that could run, load, submit or navigate', () => {
		const root = document.createElement('div');
		root.innerHTML = HOSTILE;
		sanitizeDocument(root);
		const html = root.innerHTML;
		for (const tag of [
			'script',
			'iframe',
			'frame',
			'object',
			'embed',
			'link',
			'meta',
			'base',
			'form',
			'input',
			'button',
			'textarea',
			'select'
		])
			expect(root.querySelector(tag), tag).toBeNull();
		expect(html).not.toMatch(/\son\w+=/i);
		expect(html).not.toMatch(/srcdoc|formaction|tracker\.test|x\.test\/v|blob:abc/);
		expect(root.querySelector('img[alt="inline"]')?.getAttribute('src')).toMatch(/^data:/);
		expect(root.querySelector('audio')?.getAttribute('src')).toMatch(/^data:/);
		expect(root.querySelector('p')?.textContent).toContain('Text');
		expect(root.querySelector('.docx')?.getAttribute('style')).toBe('color:red');
	});

	it.each([
		['#part2', { kind: 'anchor', name: 'part2' }],
		['#caf%C3%A9', { kind: 'anchor', name: 'café' }],
		['https://example.com/page', { kind: 'browser', url: 'https://example.com/page' }],
		['http://example.com', { kind: 'browser', url: 'http://example.com/' }],
		['javascript:alert(1)', { kind: 'none' }],
		['file:///etc/passwd', { kind: 'none' }],
		['mailto:a@b.c', { kind: 'none' }],
		['relative/page.html', { kind: 'none' }],
		['#', { kind: 'none' }],
		[null, { kind: 'none' }]
	])('a link to %s goes to %o', (href, route) => {
		expect(routeLink(href)).toEqual(route);
	});

	it('intercepts every link click: the browser for web addresses, scrolling for anchors', () => {
		const root = document.createElement('div');
		root.innerHTML = HOSTILE;
		sanitizeDocument(root);
		document.body.append(root);
		const opened = vi.fn();
		const scrolled = vi.fn();
		(root.querySelector('#part2') as HTMLElement).scrollIntoView = scrolled;
		const stop = interceptLinks(root, opened);
		const click = (text: string) => {
			const link = [...root.querySelectorAll('a')].find((a) => a.textContent === text)!;
			const event = new MouseEvent('click', { bubbles: true, cancelable: true });
			link.dispatchEvent(event);
			return event.defaultPrevented;
		};
		expect([click('out'), click('in'), click('js'), click('file')]).toEqual([
			true,
			true,
			true,
			true
		]);
		expect(opened.mock.calls).toEqual([['https://example.com/page']]);
		expect(scrolled).toHaveBeenCalledTimes(1);
		stop();
		root.remove();
	});
});

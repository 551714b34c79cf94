import { describe, expect, it } from 'vitest';
import { isWebAddress, plainHtml, renderMarkdown } from './markdown';

const dom = (html: string): HTMLElement => {
	const div = document.createElement('div');
	div.innerHTML = html;
	return div;
};

describe('markdown from others', () => {
	it.each([
		['a script element', '<script>alert(1)</script>', '&lt;script&gt;alert(1)&lt;/script&gt;'],
		[
			'an inline tag with an attribute',
			'hi <b onclick="x()">there</b>',
			'&lt;b onclick=&quot;x()&quot;&gt;'
		],
		[
			'an image tag written as HTML',
			'<img src=x onerror=alert(1)>',
			'&lt;img src=x onerror=alert(1)&gt;'
		]
	])('%s stays text', (_, text, expected) => {
		const html = renderMarkdown(text);
		expect(html).toContain(expected);
		const node = dom(html);
		expect(node.querySelector('script, img, b')).toBeNull();
	});

	it.each([
		['mailto', '[write](mailto:a@b.test)', 'write'],
		['javascript', '[click](javascript:alert(1))', 'click'],
		['relative', '[home](/admin)', 'home'],
		['data', '[x](data:text/html,hi)', 'x']
	])('a %s link shows its words without a link', (_, text, words) => {
		const node = dom(renderMarkdown(text));
		expect(node.querySelector('a')).toBeNull();
		expect(node.textContent?.trim()).toBe(words);
	});

	it('keeps http and https links, also autolinked addresses', () => {
		const node = dom(renderMarkdown('[site](https://quilo.test/a?b=1) and http://example.test/x'));
		const links = [...node.querySelectorAll('a')].map((a) => a.getAttribute('href'));
		expect(links).toEqual(['https://quilo.test/a?b=1', 'http://example.test/x']);
	});

	it.each([
		['a data image', '![the logo](data:image/png;base64,AAAA)', null, 'the logo'],
		['a relative image', '![a <b>](pic.png)', null, 'a <b>'],
		['a web image', '![ok](https://cdn.test/p.png)', 'https://cdn.test/p.png', '']
	])('%s', (_, text, src, shown) => {
		const node = dom(renderMarkdown(text));
		expect(node.querySelector('img')?.getAttribute('src') ?? null).toBe(src);
		if (shown) expect(node.textContent?.trim()).toBe(shown);
	});

	it.each([
		[
			'a web image',
			'![Mario](https://evil.test/x?n=Mario)',
			'https://evil.test/x?n=Mario',
			'Mario'
		],
		[
			'without alt text',
			'![](https://evil.test/p.png)',
			'https://evil.test/p.png',
			'https://evil.test/p.png'
		],
		['a reference image', '![r][1]\n\n[1]: https://evil.test/r.png', 'https://evil.test/r.png', 'r']
	])('with imagesAsLinks, %s is a link and never loads', (_, text, href, shown) => {
		for (const breaks of [false, true]) {
			const node = dom(renderMarkdown(text, { imagesAsLinks: true, breaks }));
			expect(node.querySelector('img')).toBeNull();
			const link = node.querySelector('a');
			expect(link?.getAttribute('href')).toBe(href);
			expect(link?.textContent).toBe(shown);
		}
	});

	it('renders a line break for a single newline only with breaks', () => {
		expect(renderMarkdown('one\ntwo')).not.toContain('<br>');
		expect(renderMarkdown('one\ntwo', { breaks: true })).toContain('<br>');
	});

	it('renders GitHub task lists and tables', () => {
		const node = dom(renderMarkdown('- [x] done\n- [ ] open\n\n| a | b |\n|---|---|\n| 1 | 2 |'));
		const boxes = [...node.querySelectorAll('input[type=checkbox]')] as HTMLInputElement[];
		expect(boxes.map((b) => b.checked)).toEqual([true, false]);
		expect(node.querySelectorAll('td')).toHaveLength(2);
	});

	it('inline mode makes no paragraph', () => {
		expect(renderMarkdown('**bold** text', { inline: true })).toBe('<strong>bold</strong> text');
	});

	it.each([[undefined], [null], [42], [''], [{ text: 'x' }]])('renders nothing for %j', (value) => {
		expect(renderMarkdown(value)).toBe('');
	});

	it('the fallback escapes every markup character and keeps line breaks', () => {
		expect(plainHtml(`a & <b> "c" 'd'\ne`)).toBe(
			'a &#38; &#60;b&#62; &#34;c&#34; &#39;d&#39;<br>e'
		);
	});

	it.each([
		['https://a.test', true],
		['http://a.test/x', true],
		['HTTPS://A.TEST', true],
		['ftp://a.test', false],
		['//a.test', false],
		['a.test', false],
		['javascript:alert(1)', false],
		[42, false]
	])('web address %j: %s', (value, expected) => {
		expect(isWebAddress(value)).toBe(expected);
	});
});

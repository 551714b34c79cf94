import { describe, expect, it } from 'vitest';
import { NO_ICON, fetchable, findSiteIcon, iconCandidates, siteAddress } from './site-icon';

const SERVICE = 'https://icons.test/get?domain={host}&sz={size}';
const PNG = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);

type Answer = {
	status?: number;
	type?: string;
	body?: string | Uint8Array;
	length?: number;
	url?: string;
};
// Answers as the shell's fetch does, its body bound included: a longer body,
// announced or not, rejects with the core's text.
function fakeFetch(answers: Record<string, Answer>) {
	const asked: string[] = [];
	const bounds: Array<[string, number | undefined]> = [];
	const fetch = async (url: string, init?: { maxBodyBytes?: number }) => {
		asked.push(url);
		bounds.push([url, init?.maxBodyBytes]);
		const a = answers[url];
		if (!a) throw 'error sending request';
		const size = a.length ?? (typeof a.body === 'string' ? a.body.length : (a.body ?? PNG).length);
		if (init?.maxBodyBytes !== undefined && size > init.maxBodyBytes)
			throw `error sending request for url (${url}): the response body is larger than ${init.maxBodyBytes} bytes`;
		const headers: Record<string, string> = {};
		if (a.type !== undefined) headers['content-type'] = a.type;
		if (a.length !== undefined) headers['content-length'] = String(a.length);
		const body =
			typeof a.body === 'string' ? a.body : ((a.body ?? PNG).slice().buffer as ArrayBuffer);
		const response = new Response(body, { status: a.status ?? 200, headers });
		Object.defineProperty(response, 'url', { value: a.url ?? url });
		return response;
	};
	return { fetch, asked, bounds };
}

describe('icon candidates', () => {
	it('ranks apple-touch icons, sizes, SVG and .ico, resolved against the final address', () => {
		const html = `<head>
			<link rel="icon" href="/favicon.ico">
			<link rel="icon" type="image/png" sizes="32x32" href="i32.png">
			<link rel="apple-touch-icon" sizes="180x180" href="/apple.png?v=2">
			<link rel="shortcut icon" type="image/x-icon" href="/other.png">
			<link rel="icon" href="https://cdn.test/logo.svg#x">
			<link rel="stylesheet" href="/s.css">
			<link rel="icon">
		</head>`;
		expect(iconCandidates(html, 'https://site.test/it/home')).toEqual([
			'https://site.test/apple.png?v=2',
			'https://cdn.test/logo.svg#x',
			'https://site.test/it/i32.png',
			'https://site.test/favicon.ico',
			'https://site.test/other.png'
		]);
	});

	it('reads only the start of a huge page', () => {
		const html = `${' '.repeat(300_000)}<link rel="icon" href="/late.png">`;
		expect(iconCandidates(html, 'https://site.test/')).toEqual([]);
	});

	it.each([
		['dorvast.it', 'https://dorvast.it'],
		[' http://a.test ', 'http://a.test'],
		['HTTPS://b.test', 'HTTPS://b.test']
	])('address %s', (text, address) => {
		expect(siteAddress(text)).toBe(address);
	});

	it.each([
		['https://a.test/x.png', true],
		['http://a.test/x.png', false],
		['http://localhost:8787/icons/a.png', true],
		['http://localhost:9999/a.png', false],
		['data:image/png;base64,AA==', false],
		['javascript:alert(1)', false]
	])('fetches %s: %s', (url, allowed) => {
		expect(fetchable(url, 'http://localhost:8787')).toBe(allowed);
		if (url.startsWith('http://')) expect(fetchable(url, 'https://api.quilo.app')).toBe(false);
	});
});

describe('finding the icon', () => {
	const page = (links: string) => ({ type: 'text/html', body: `<head>${links}</head>` });

	it('takes the apple-touch icon over a 32-pixel PNG', async () => {
		const { fetch, asked } = fakeFetch({
			'https://site.test': page(
				'<link rel="icon" sizes="32x32" href="/32.png"><link rel="apple-touch-icon" sizes="180x180" href="/180.png">'
			),
			'https://site.test/180.png': { type: 'image/png' },
			'https://site.test/32.png': { type: 'image/png' }
		});
		expect(await findSiteIcon('site.test', fetch, SERVICE)).toBe(
			'data:image/png;base64,iVBORw0KGgo='
		);
		expect(asked).toEqual(['https://site.test', 'https://site.test/180.png']);
	});

	it('falls back from an .ico to the favicon service', async () => {
		const { fetch, asked } = fakeFetch({
			'https://site.test': page('<link rel="icon" href="/favicon.ico">'),
			'https://site.test/favicon.ico': { type: 'image/x-icon' },
			'https://icons.test/get?domain=site.test&sz=128': { type: 'image/png; charset=binary' }
		});
		expect(await findSiteIcon('https://site.test', fetch, SERVICE)).toMatch(
			/^data:image\/png;base64,/u
		);
		expect(asked.at(-1)).toBe('https://icons.test/get?domain=site.test&sz=128');
	});

	it('skips icons that are too big, empty, failing, of another type or not https', async () => {
		const { fetch, asked } = fakeFetch({
			'https://site.test': page(`
				<link rel="apple-touch-icon" sizes="512x512" href="/declared.png">
				<link rel="apple-touch-icon" sizes="400x400" href="/big.png">
				<link rel="apple-touch-icon" sizes="300x300" href="/empty.png">
				<link rel="apple-touch-icon" sizes="200x200" href="/missing.png">
				<link rel="apple-touch-icon" sizes="150x150" href="/anim.gif">
				<link rel="apple-touch-icon" sizes="100x100" href="http://site.test/plain.png">
				<link rel="icon" type="image/svg+xml" href="/logo.svg">`),
			'https://site.test/declared.png': { type: 'image/png', length: 5_000_000 },
			'https://site.test/big.png': { type: 'image/png', body: new Uint8Array(307_201) },
			'https://site.test/empty.png': { type: 'image/png', body: new Uint8Array() },
			'https://site.test/missing.png': { status: 404, type: 'image/png' },
			'https://site.test/anim.gif': { type: 'image/gif' },
			'https://site.test/logo.svg': { type: 'image/svg+xml', body: '<svg/>' }
		});
		expect(await findSiteIcon('site.test', fetch, SERVICE)).toBe(
			`data:image/svg+xml;base64,${btoa('<svg/>')}`
		);
		expect(asked).not.toContain('http://site.test/plain.png');
	});

	it('with no usable icon anywhere: "nessuna icona trovata su quel sito"', async () => {
		const { fetch } = fakeFetch({
			'https://icons.test/get?domain=gone.test&sz=128': { status: 404, type: 'image/png' }
		});
		await expect(findSiteIcon('gone.test', fetch, SERVICE)).rejects.toBe(NO_ICON);
		await expect(findSiteIcon('http://', fetch, SERVICE)).rejects.toBe(NO_ICON);
	});

	it('reads the page and every icon with a bound: a long page without a length is cut off', async () => {
		const links = '<link rel="icon" href="/a.png">';
		const { fetch, asked, bounds } = fakeFetch({
			'https://site.test': { type: 'text/html', body: links + ' '.repeat(2_000_000) },
			'https://site.test/a.png': { type: 'image/png' },
			'https://icons.test/get?domain=site.test&sz=128': { type: 'image/webp' }
		});
		expect(await findSiteIcon('site.test', fetch, SERVICE)).toMatch(/^data:image\/webp;base64,/u);
		expect(asked).not.toContain('https://site.test/a.png');
		expect(bounds).toEqual([
			['https://site.test', 2_000_000],
			['https://icons.test/get?domain=site.test&sz=128', 307_200]
		]);
	});

	it('a page declaring a huge length is not read', async () => {
		const { fetch, asked } = fakeFetch({
			'https://site.test': { ...page('<link rel="icon" href="/a.png">'), length: 50_000_000 },
			'https://icons.test/get?domain=site.test&sz=128': { type: 'image/webp' }
		});
		expect(await findSiteIcon('site.test', fetch, SERVICE)).toMatch(/^data:image\/webp;base64,/u);
		expect(asked).not.toContain('https://site.test/a.png');
	});
});

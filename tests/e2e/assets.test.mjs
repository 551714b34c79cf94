// The embedded front end as the real app serves it: every file of the build
// byte-identical, the route fallbacks, the security policy with the build's
// script hashes, and the policy actually refusing an inline script it does
// not list.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readdir, readFile } from 'node:fs/promises';
import { join, relative, sep } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startApp } from './lib/app.mjs';
import { waitFor } from './lib/webdriver.mjs';

const buildFolder = process.env.QUILO_FRONTEND_BUILD;
if (!buildFolder)
	throw new Error('QUILO_FRONTEND_BUILD must name the front end build the app embeds');

async function buildFiles() {
	const files = [];
	for (const entry of await readdir(buildFolder, { recursive: true, withFileTypes: true })) {
		if (!entry.isFile()) continue;
		const full = join(entry.parentPath ?? entry.path, entry.name);
		files.push({
			path: '/' + relative(buildFolder, full).split(sep).join('/'),
			content: await readFile(full)
		});
	}
	return files.sort((a, b) => (a.path < b.path ? -1 : 1));
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const sourceHash = (text) =>
	`'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

let app;
let files;
before(async () => {
	files = await buildFiles();
	app = await startApp();
});
after(async () => app?.stop());

// Fetches paths from inside the page: status, content type, policy and a digest of the body.
async function fetchInPage(step, paths) {
	const answer = await app.session.run(
		step,
		async (paths) => {
			const out = [];
			for (const path of paths) {
				const response = await fetch(path);
				const body = await response.arrayBuffer();
				const digest = [...new Uint8Array(await crypto.subtle.digest('SHA-256', body))]
					.map((b) => b.toString(16).padStart(2, '0'))
					.join('');
				out.push({
					path,
					status: response.status,
					type: response.headers.get('Content-Type'),
					policy: response.headers.get('Content-Security-Policy'),
					digest
				});
			}
			return out;
		},
		paths
	);
	assert.equal(answer.rejected, undefined, `${step}: ${answer.rejected}`);
	return answer.value;
}

describe('embedded front end', () => {
	test('every file of the build is served byte-identical', async () => {
		const served = await fetchInPage(
			'fetch every file of the build',
			files.map((f) => f.path)
		);
		assert.equal(served.length, files.length);
		for (const [i, file] of files.entries()) {
			assert.equal(served[i].status, 200, `${file.path} status`);
			assert.equal(served[i].digest, sha256(file.content), `${file.path} differs from the build`);
		}
	});

	test('routes without a page fall back to the start page, page routes to their page', async () => {
		const byPath = Object.fromEntries(files.map((f) => [f.path, sha256(f.content)]));
		const cases = [
			['/', '/index.html'],
			['/app', '/app.html'],
			['/app/', '/app.html'],
			['/admin', '/admin.html'],
			['/login', '/login.html'],
			['/call', '/call.html'],
			['/preview', '/index.html'],
			['/some/inner/route', '/index.html'],
			// Escapes that decode to NUL or to bytes that are not UTF-8 are no
			// file of the build: the start page answers, as for any route.
			['/a%00b', '/index.html'],
			['/%FF%FE', '/index.html'],
			['/app%C3', '/index.html']
		];
		const served = await fetchInPage(
			'fetch the fallback routes',
			cases.map(([request]) => request)
		);
		for (const [i, [request, page]] of cases.entries()) {
			assert.equal(served[i].status, 200, `${request} status`);
			assert.equal(served[i].digest, byPath[page], `${request} should serve ${page}`);
			assert.match(served[i].type ?? '', /^text\/html/, `${request} content type`);
		}
	});

	test('pages carry the policy with every script hash; other files carry none', async () => {
		const globalHashes = files
			.filter((f) => f.path.startsWith('/_app/immutable/') && f.path.endsWith('.js'))
			.map((f) => sourceHash(f.content.toString('utf8')));
		const pages = files.filter((f) => f.path.endsWith('.html'));
		const served = await fetchInPage(
			'fetch the pages',
			pages.map((p) => p.path)
		);
		for (const [i, page] of pages.entries()) {
			const inline = [
				...page.content.toString('utf8').matchAll(/<script>([\s\S]*?)<\/script>/g)
			].map((m) => sourceHash(m[1]));
			assert.equal(inline.length, 2, `${page.path} inline scripts`);
			const policy = served[i].policy;
			assert.ok(policy, `${page.path} has no policy`);
			const directives = Object.fromEntries(
				policy
					.split(';')
					.map((d) => d.trim().split(/\s+/))
					.map(([name, ...sources]) => [name, sources])
			);
			assert.equal(directives['script-src'][0], "'self'");
			assert.deepEqual(
				new Set(directives['script-src'].slice(1)),
				new Set([...globalHashes, ...inline]),
				`${page.path} script-src`
			);
			assert.equal(directives['script-src'].length, 1 + globalHashes.length + inline.length);
			assert.ok(directives['style-src'].includes("'unsafe-inline'"), `${page.path} style-src`);
			assert.ok(
				!directives['style-src'].some((s) => s.startsWith("'sha256-")),
				`${page.path} style-src has a hash`
			);
		}
		const [json] = await fetchInPage('fetch the version file', ['/_app/version.json']);
		assert.equal(json.policy, null);
	});

	test('the page inline scripts ran under the policy', async () => {
		await waitFor('the router started (its start-up script ran)', () =>
			app.session.execute(
				'look for the router',
				() => !!document.getElementById('svelte-announcer')
			)
		);
		const field = await app.session.execute('focus a new text field', () => {
			const input = document.createElement('input');
			input.type = 'text';
			document.body.append(input);
			input.focus();
			const state = {
				autocorrect: input.getAttribute('autocorrect'),
				spellcheck: input.spellcheck
			};
			input.remove();
			return state;
		});
		assert.deepEqual(field, { autocorrect: 'off', spellcheck: false });
	});

	test('the policy admits a listed inline script and refuses it with one byte changed', async () => {
		const answer = await app.session.run('insert copies of the first inline script', async () => {
			const listed = document.querySelector('head script:not([src])').textContent;
			const cases = {
				listed,
				'one byte changed': listed.replace('Mac', 'Mad'),
				unlisted: 'window.__unlistedScriptRan = true;'
			};
			const outcome = {};
			for (const [name, text] of Object.entries(cases)) {
				const violation = new Promise((resolve) => {
					const seen = (e) => resolve(e.violatedDirective);
					document.addEventListener('securitypolicyviolation', seen, { once: true });
					setTimeout(() => {
						document.removeEventListener('securitypolicyviolation', seen);
						resolve('none');
					}, 1500);
				});
				const script = document.createElement('script');
				script.textContent = text;
				document.head.append(script);
				outcome[name] = await violation;
				script.remove();
			}
			outcome.unlistedRan = window.__unlistedScriptRan === true;
			return outcome;
		});
		assert.equal(answer.rejected, undefined, answer.rejected);
		assert.equal(answer.value.listed, 'none');
		assert.match(answer.value['one byte changed'], /^script-src/);
		assert.match(answer.value.unlisted, /^script-src/);
		assert.equal(answer.value.unlistedRan, false);
	});
});

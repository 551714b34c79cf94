// A small archive engine for tests, speaking the engine's command line, ready
// line and local HTTP API.
//
//   quilo-archivio serve --language it|en --data D --runtime R --models M
//                  [--audio A] [--chat-model F] [--sync S]
//
// The token comes in QUILO_ARCHIVIO_TOKEN; every request must carry
// "Authorization: Bearer <token>" (401 otherwise). It prints
// {"event":"ready","port":N} once listening on 127.0.0.1 and exits when its
// standard input closes.
//
// What a test may arrange in the data folder before the start:
//   fake-start      "exit"    log two lines to standard error and exit 3
//                   "silent"  print nothing, never listen
//                   "noise"   print lines that are not ready lines first
//                   "bigport" announce port 70000 only
//   notebooks.json  the notebook list (default: one notebook "nb-1")
//   fake-tags.json  {"tags": [...], "summary": "..."} the engine gives a document
//   fake-status     status a document reaches: "ready" (default), "error", "pending"
//   chat.json       the events /api/chat streams (default: two tokens and done)
//   chat-pieces.json the answer's raw pieces instead (each a string of bytes,
//                   one character per byte), sent as they are
//   chat-delay      milliseconds between pieces
//   chat-status     "<code> <text>": the chat answers that status and text
// What it leaves for the test to read:
//   args.json       its command line; pid: its process id
//   starts.log      one line per start
//   requests.log    one JSON line per request: method, path, body
//   documents.json  the documents it holds, with the tags written to them
//   sync-joined.log one line per ticket joined
//
// Besides adding and listing documents it answers the screens' paths: a
// document's viewer record, keyword search (a list of {chunk: {document_id,
// text}}), DELETE of a document, links, and sync (state, invite, join; only
// with --sync, 409 otherwise).
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2);
const option = (name) => {
	const at = args.indexOf(name);
	return at >= 0 ? args[at + 1] : undefined;
};
const data = option('--data');
const token = process.env.QUILO_ARCHIVIO_TOKEN || '';
const inData = (name) => path.join(data, name);
const readJson = (name, fallback) => {
	try {
		return JSON.parse(fs.readFileSync(inData(name), 'utf8'));
	} catch {
		return fallback;
	}
};
const KINDS = {
	pdf: 'pdf',
	docx: 'docx',
	md: 'md',
	txt: 'txt',
	png: 'image',
	jpg: 'image',
	jpeg: 'image',
	webp: 'image',
	mp3: 'audio',
	m4a: 'audio',
	wav: 'audio',
	ogg: 'audio',
	flac: 'audio',
	aiff: 'audio',
	mp4: 'video',
	mov: 'video'
};
const kindOf = (file) => KINDS[path.extname(file).slice(1).toLowerCase()] ?? 'txt';
const readText = (name) => {
	try {
		return fs.readFileSync(inData(name), 'utf8').trim();
	} catch {
		return '';
	}
};

fs.writeFileSync(inData('args.json'), JSON.stringify(args));
fs.writeFileSync(inData('pid'), String(process.pid));
fs.appendFileSync(inData('starts.log'), `${token.length}\n`);
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();

const mode = readText('fake-start');
if (mode === 'exit') {
	process.stderr.write('loading models\n');
	process.stderr.write('  fatal: the models folder is empty  \n\n   \n');
	process.exit(3);
}
if (mode === 'silent') {
	setInterval(() => {}, 1 << 30);
} else {
	const documents = readJson('documents.json', []);
	const save = () => fs.writeFileSync(inData('documents.json'), JSON.stringify(documents));
	// Ids stay unique after a removal.
	const nextId = () =>
		1 +
		documents.reduce((top, d) => Math.max(top, Number(String(d.id).replace(/^doc-/, '')) || 0), 0);
	let polls = 0;

	const server = http.createServer((req, res) => {
		let body = '';
		req.on('data', (chunk) => (body += chunk));
		req.on('end', () => {
			fs.appendFileSync(
				inData('requests.log'),
				JSON.stringify({
					method: req.method,
					path: req.url,
					body,
					type: req.headers['content-type'] || ''
				}) + '\n'
			);
			if (req.headers.authorization !== `Bearer ${token}`) {
				res.writeHead(401, { 'content-type': 'text/plain' });
				res.end('token mancante');
				return;
			}
			const send = (status, value) => {
				res.writeHead(status, { 'content-type': 'application/json' });
				res.end(JSON.stringify(value));
			};
			const url = new URL(req.url, 'http://127.0.0.1');
			let match;
			if (req.method === 'GET' && url.pathname === '/api/notebooks') {
				send(200, readJson('notebooks.json', [{ id: 'nb-1', name: 'Archivio' }]));
			} else if (
				req.method === 'POST' &&
				(match = url.pathname.match(/^\/api\/notebooks\/([^/]+)\/paths$/))
			) {
				const results = JSON.parse(body).paths.map((file) => {
					if (!fs.existsSync(file))
						return { path: file, error: `file non trovato: ${path.basename(file)}` };
					if (readText('fake-paths') === 'reject')
						return { path: file, error: 'formato non supportato' };
					const id = `doc-${nextId()}`;
					const kind = kindOf(file);
					documents.push({
						id,
						notebook: match[1],
						file,
						bytes: fs.readFileSync(file).toString('base64'),
						title: path.basename(file),
						kind,
						orig_path: file,
						page_count: kind === 'pdf' ? 1 : null,
						added_at: Math.floor(Date.now() / 1000),
						error_msg: null,
						status: 'processing',
						tags: [],
						summary: ''
					});
					save();
					return { path: file, document: { id } };
				});
				send(200, results);
			} else if (
				req.method === 'GET' &&
				url.pathname.match(/^\/api\/notebooks\/[^/]+\/documents$/)
			) {
				polls += 1;
				const given = readJson('fake-tags.json', { tags: [], summary: '' });
				const status = readText('fake-status') || 'ready';
				send(
					200,
					documents.map((d) =>
						d.status === 'processing' && status !== 'pending'
							? {
									...d,
									status,
									tags: given.tags,
									summary: given.summary,
									error_msg: status === 'error' ? 'formato non letto' : null,
									polls
								}
							: { ...d, polls }
					)
				);
			} else if (
				req.method === 'POST' &&
				(match = url.pathname.match(/^\/api\/documents\/([^/]+)\/tags$/))
			) {
				const document = documents.find((d) => d.id === match[1]);
				if (!document) return send(404, { error: 'documento sconosciuto' });
				const given = JSON.parse(body);
				Object.assign(document, { tags: given.tags, summary: given.summary, tagged: true });
				save();
				send(200, { ok: true });
			} else if (
				req.method === 'GET' &&
				(match = url.pathname.match(/^\/api\/documents\/([^/]+)\/file$/))
			) {
				const document = documents.find((d) => d.id === match[1]);
				if (!document) {
					res.writeHead(404);
					res.end();
					return;
				}
				res.writeHead(200, { 'content-type': 'application/octet-stream' });
				res.end(Buffer.from(document.bytes, 'base64'));
			} else if (
				req.method === 'GET' &&
				(match = url.pathname.match(/^\/api\/documents\/([^/]+)\/text$/))
			) {
				const document = documents.find((d) => d.id === match[1]);
				if (!document) return send(404, { error: 'documento sconosciuto' });
				send(200, {
					title: document.title || path.basename(document.file),
					summary: document.summary,
					text: document.text || Buffer.from(document.bytes, 'base64').toString('utf8')
				});
			} else if (
				req.method === 'GET' &&
				(match = url.pathname.match(/^\/api\/documents\/([^/]+)\/viewer$/))
			) {
				const document = documents.find((d) => d.id === match[1]);
				if (!document) return send(404, { error: 'documento sconosciuto' });
				const textual = ['md', 'txt'].includes(document.kind);
				send(200, {
					source: document.url || document.orig_path || document.file || null,
					has_file: Boolean(document.bytes),
					canonical_text: textual
						? Buffer.from(document.bytes || '', 'base64').toString('utf8')
						: null
				});
			} else if (
				req.method === 'DELETE' &&
				(match = url.pathname.match(/^\/api\/documents\/([^/]+)$/))
			) {
				const at = documents.findIndex((d) => d.id === match[1]);
				if (at < 0) return send(404, { error: 'documento sconosciuto' });
				documents.splice(at, 1);
				save();
				send(200, { ok: true });
			} else if (
				req.method === 'POST' &&
				(match = url.pathname.match(/^\/api\/notebooks\/([^/]+)\/links$/))
			) {
				const link = JSON.parse(body || '{}').url;
				if (typeof link !== 'string' || !/^https?:\/\//.test(link))
					return send(400, { error: 'indirizzo non valido' });
				const id = `doc-${nextId()}`;
				documents.push({
					id,
					notebook: match[1],
					url: link,
					title: link,
					kind: 'link',
					orig_path: link,
					page_count: null,
					added_at: Math.floor(Date.now() / 1000),
					error_msg: null,
					status: 'processing',
					tags: [],
					summary: ''
				});
				save();
				send(200, { document: { id } });
			} else if (req.method === 'GET' && url.pathname === '/api/search') {
				const q = (url.searchParams.get('q') || '').toLowerCase();
				const notebook = url.searchParams.get('notebook_id');
				send(
					200,
					documents
						.filter((d) => !notebook || d.notebook === notebook)
						.map((d) => ({ id: d.id, text: Buffer.from(d.bytes || '', 'base64').toString('utf8') }))
						.filter((d) => q && d.text.toLowerCase().includes(q))
						.map((d) => ({ chunk: { document_id: d.id, text: d.text } }))
				);
			} else if (url.pathname.startsWith('/api/sync')) {
				if (option('--sync') === undefined) return send(409, { error: 'sincronizzazione spenta' });
				if (req.method === 'GET' && url.pathname === '/api/sync')
					send(200, { synced: documents.length });
				else if (req.method === 'POST' && url.pathname === '/api/sync/invite')
					send(200, { ticket: `fake-ticket-${process.pid}` });
				else if (req.method === 'POST' && url.pathname === '/api/sync/join') {
					fs.appendFileSync(inData('sync-joined.log'), `${JSON.parse(body || '{}').ticket}\n`);
					send(200, { ok: true });
				} else send(404, { error: 'sconosciuto' });
			} else if (req.method === 'POST' && url.pathname === '/api/chat') {
				const failure = readText('chat-status');
				if (failure) {
					const [code, ...text] = failure.split(' ');
					res.writeHead(Number(code), { 'content-type': 'text/plain' });
					res.end(text.join(' '));
					return;
				}
				const events = readJson('chat.json', [
					{ type: 'token', text: 'Ciao' },
					{ type: 'token', text: '!' },
					{ type: 'done', chat_id: 'chat-1' }
				]);
				const pieces =
					readJson('chat-pieces.json', null) || events.map((e) => `data: ${JSON.stringify(e)}\n\n`);
				res.writeHead(200, { 'content-type': 'text/event-stream' });
				const delay = Number(readText('chat-delay') || '0');
				let at = 0;
				const next = () => {
					if (at >= pieces.length) return res.end();
					res.write(Buffer.from(pieces[at++], 'latin1'));
					setTimeout(next, delay);
				};
				next();
			} else if (url.pathname.startsWith('/api/echo')) {
				send(200, {
					method: req.method,
					path: req.url,
					body,
					type: req.headers['content-type'] || ''
				});
			} else if ((match = url.pathname.match(/^\/api\/status\/(\d+)$/))) {
				res.writeHead(Number(match[1]), { 'content-type': 'text/plain' });
				res.end(url.searchParams.get('body') || '');
			} else if (url.pathname === '/api/' || url.pathname === '/api/plain') {
				res.writeHead(200, { 'content-type': 'text/plain' });
				res.end(url.pathname === '/api/' ? '' : 'not json');
			} else {
				send(404, { error: 'sconosciuto' });
			}
		});
	});

	server.listen(0, '127.0.0.1', () => {
		const port = server.address().port;
		if (mode === 'noise') {
			process.stdout.write(
				'starting\n[1,2]\n"ready"\n{"event":"ready","port":-1}\n{"event":"ready","port":1.5}\n'
			);
			process.stdout.write('{"event":"ready","port":"80"}\n{"event":"started","port":80}\n');
		}
		if (mode === 'bigport') {
			process.stdout.write(`{"event":"ready","port":${65536 + port}}\n`);
			return;
		}
		process.stdout.write(JSON.stringify({ event: 'ready', port }) + '\n');
		process.stdout.write(JSON.stringify({ event: 'ready', port: 1 }) + '\n');
	});
}

// The release host for tests: serves a folder over https on 127.0.0.1 and
// logs every request path, one per line, so tests can tell what was fetched.
//
//   node server.js <folder> <cert.pem> <key.pem> <request log>
//
// Prints {"port":N} on standard output once listening; exits when its
// standard input closes.
//
// Paths:
//   /<file>                   the file, with its length declared
//   /chunked/<file>           the file without a declared length
//   /redirect/<n>/<path>      n redirects, then <path>
//   /to-http/<path>           a redirect to the plain-http form of <path>
//   /status/<code>            an empty answer with that status
//   /cut/<file>               half the file, then the connection is dropped
//   /slow/<file>              the file in parts of 64 KiB, 200 ms apart
import https from 'node:https';
import fs from 'node:fs';
import path from 'node:path';

const [folder, certFile, keyFile, logFile] = process.argv.slice(2);

function sendFile(res, name, declareLength) {
	const file = path.join(folder, name);
	if (
		!file.startsWith(path.resolve(folder) + path.sep) ||
		!fs.existsSync(file) ||
		!fs.statSync(file).isFile()
	) {
		res.writeHead(404, { 'content-type': 'text/html' });
		res.end('<html><body>not here</body></html>');
		return;
	}
	const body = fs.readFileSync(file);
	const headers = { 'content-type': 'application/octet-stream' };
	if (declareLength) headers['content-length'] = body.length;
	res.writeHead(200, headers);
	// Parts of 64 KiB, as a real server streams a large file.
	for (let at = 0; at < body.length; at += 65536) res.write(body.subarray(at, at + 65536));
	res.end();
}

const server = https.createServer(
	{ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) },
	(req, res) => {
		fs.appendFileSync(logFile, req.url + '\n');
		const url = decodeURIComponent(req.url.split('?')[0]);
		let match;
		if ((match = url.match(/^\/redirect\/(\d+)(\/.*)$/))) {
			const left = Number(match[1]);
			res.writeHead(302, { location: left > 1 ? `/redirect/${left - 1}${match[2]}` : match[2] });
			res.end();
		} else if ((match = url.match(/^\/to-http(\/.*)$/))) {
			res.writeHead(302, { location: `http://127.0.0.1:${server.address().port}${match[1]}` });
			res.end();
		} else if ((match = url.match(/^\/status\/(\d+)$/))) {
			res.writeHead(Number(match[1]));
			res.end();
		} else if ((match = url.match(/^\/chunked\/(.*)$/))) {
			sendFile(res, match[1], false);
		} else if ((match = url.match(/^\/slow\/(.*)$/))) {
			const body = fs.readFileSync(path.join(folder, match[1]));
			res.writeHead(200, { 'content-length': body.length });
			let at = 0;
			const next = () => {
				if (at >= body.length || res.destroyed) return res.end();
				res.write(body.subarray(at, at + 65536));
				at += 65536;
				setTimeout(next, 200);
			};
			next();
		} else if ((match = url.match(/^\/cut\/(.*)$/))) {
			const body = fs.readFileSync(path.join(folder, match[1]));
			res.writeHead(200, { 'content-length': body.length });
			res.write(body.subarray(0, body.length >> 1), () => res.socket.destroy());
		} else {
			sendFile(res, url.slice(1), true);
		}
	}
);

server.listen(0, '127.0.0.1', () => {
	process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

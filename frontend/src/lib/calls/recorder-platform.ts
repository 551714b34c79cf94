// The recorder's real parts: the file-system plug-in under the application
// data folder (inside the shell only), the webview's media stack, and the
// staff and block requests that saving uses.
import { customerApi, adminApi, apiRequest } from '$lib/frame/services.svelte';
import { inShell } from '$lib/frame/platform';
import { uploadInParts } from '$lib/api/uploads';
import * as fs from '$lib/shell/plugins/fs';
import type {
	MediaRecorderLike,
	RecorderDeps,
	RecorderDisk,
	RecorderMedia
} from './call-recorder.svelte';
import { ensureRecordingsFolder, findAnalysisFiles } from './recording-target';
import { videoFrameSources } from './frame-sources';

const AT = { baseDir: 'AppData' as const };

export const appDataDisk: RecorderDisk = {
	mkdir: (path) => fs.mkdir(path, { ...AT, recursive: true }),
	create: (path) => fs.writeFile(path, new Uint8Array(), AT),
	append: (path, bytes) => fs.writeFile(path, bytes, { ...AT, append: true }),
	writeText: (path, text) => fs.writeTextFile(path, text, AT),
	readText: (path) => fs.readTextFile(path, AT),
	size: async (path) => ((await fs.exists(path, AT)) ? (await fs.stat(path, AT)).size : 0),
	read: async (path, offset, length) => {
		const file = await fs.open(path, { ...AT, read: true });
		try {
			await file.seek(offset, 'start');
			const parts: Uint8Array[] = [];
			let got = 0;
			while (got < length) {
				const piece = await file.read(length - got);
				if (piece.length === 0) break;
				parts.push(piece);
				got += piece.length;
			}
			const out = new Uint8Array(got);
			let at = 0;
			for (const piece of parts) {
				out.set(piece, at);
				at += piece.length;
			}
			return out;
		} finally {
			await file.close().catch(() => undefined);
		}
	},
	remove: (path) => fs.remove(path, AT),
	list: async (folder) => (await fs.readDir(folder, AT)).filter((e) => e.isFile).map((e) => e.name)
};

export const browserMedia: RecorderMedia = {
	isTypeSupported: (type) =>
		typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(type),
	recorder: (stream, options) => new MediaRecorder(stream, options) as unknown as MediaRecorderLike,
	audioContext: () => new AudioContext(),
	stream: (tracks) => new MediaStream(tracks),
	canvas: (width, height) => {
		const canvas = document.createElement('canvas');
		canvas.width = width;
		canvas.height = height;
		return {
			painter: () => canvas.getContext('2d') as never,
			captureStream: (fps) => canvas.captureStream(fps)
		};
	},
	sources: videoFrameSources
};

/** The "Registrazioni" folder of an analysis files block, made when missing. */
export const recordingsFolder = (company: string, instance: string, block: string) =>
	ensureRecordingsFolder(
		{
			get: (co, inst, b) => customerApi.get(co, inst, b),
			create: (co, inst, b, data) => customerApi.create(co, inst, b, data)
		},
		company,
		instance,
		block
	);

/** A recording into a files block's folder, seen by the team only. */
export const uploadTeamFile = (
	company: string,
	instance: string,
	block: string,
	file: File,
	folder: string
) => customerApi.upload(company, instance, block, file, folder, true);

export const recorderDeps = (): RecorderDeps => ({
	disk: inShell() ? appDataDisk : null,
	media: browserMedia,
	services: {
		findAnalysisFiles: (company) =>
			findAnalysisFiles(
				{ companies: () => adminApi.companies(), manifests: () => adminApi.manifests() },
				company
			),
		ensureRecordingsFolder: recordingsFolder,
		uploadFile: uploadTeamFile,
		uploadInParts: (request, onProgress) => uploadInParts({ apiRequest }, request, onProgress)
	},
	now: () => Date.now(),
	log: (what, error) => console.warn(what, error)
});

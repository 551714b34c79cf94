// The conversation recorder's real parts: the webview's microphone, media
// recorder and analyser, the block requests, the toasts and the texts.
import { toast } from 'svelte-sonner';
import { texts } from '$lib/texts';
import {
	KeptRecordings,
	type ConversationDeps,
	type PausableRecorder
} from './conversation-recorder.svelte';
import { recordingsFolder, uploadTeamFile } from './recorder-platform';

/** Recordings whose automatic save failed, for the page's life. */
export const keptRecordings = new KeptRecordings();

function analyser(stream: MediaStream) {
	try {
		const context = new AudioContext();
		const node = context.createAnalyser();
		node.fftSize = 512;
		context.createMediaStreamSource(stream).connect(node);
		const bytes = new Uint8Array(node.fftSize);
		return {
			read: () => {
				node.getByteTimeDomainData(bytes);
				return bytes;
			},
			close: () => void context.close().catch(() => undefined)
		};
	} catch {
		return null;
	}
}

export const conversationDeps: ConversationDeps = {
	microphone: () =>
		navigator.mediaDevices.getUserMedia({
			audio: {
				channelCount: 1,
				echoCancellation: true,
				noiseSuppression: true,
				autoGainControl: true
			}
		}),
	isTypeSupported: (type) =>
		typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(type),
	recorder: (stream, options) => new MediaRecorder(stream, options) as unknown as PausableRecorder,
	analyser,
	ensureFolder: recordingsFolder,
	upload: uploadTeamFile,
	toast: {
		success: (text) => void toast.success(text),
		error: (text) => void toast.error(text),
		info: (text) => void toast.info(text)
	},
	texts: () => texts.t.recorder,
	language: () => texts.locale,
	now: () => Date.now(),
	frame: (callback) => void requestAnimationFrame(() => callback()),
	kept: keptRecordings
};

// The document archive in the front end: the API object over the native
// commands, the chat states of the page, the screen, and the files block's
// "add to the archive" action (the only use of the archive outside its screen).
export { archiveApi, chatStates } from './services';
export { archiveFileAction } from './file-action';
export { default as ArchiveScreen } from './ArchiveScreen.svelte';

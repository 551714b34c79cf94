// The only way screens reach the native core.
export { invoke, type InvokeArgs, type InvokeOptions } from './invoke';
export { Channel } from './channel';
export { listen, once, emit, emitTo, type ShellEvent, type UnlistenFn } from './event';
export { app, path, windowByLabel, getAllWindows, webview, deepLink } from './core-plugins';
